/*
 * Checks the store registry and its stores against a temporary folder and an in-memory secret
 * store, then the staged file writes on their own. A typical fixture test opens a store through a
 * registry, changes it in memory and compares what save leaves in the file and in the secret map.
 * Both of these outlive the registry, so a second registry built over them plays the restarted
 * application. The order of set, save and reopen is what separates memory state from saved state.
 */
#include "framework/atomic_file.hpp"
#include "framework/plugins/store.hpp"
#include "framework/plugins/testing/fakes.hpp"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::FakeSecretStore;
using testing::TempDir;

// The two listed keys count as secrets only in the file named last. The first string is the
// service half of the pair under which FakeSecretStore files each item.
const SecretKeys secret_keys{
    "dev.example.test", {"desktop_session", "desktop_transfer_nacl_secret_b64"}, "app.store.json"};

// Binary mode keeps the bytes as they are, so exact comparisons hold. A file that cannot be opened
// reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the old content. The temporary stream closes at the end of the statement, so the text
// is in the file before the next call reads it.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class StoreTest : public ::testing::Test {
  protected:
    // Must stay declared before file, whose initialiser calls dir.path(); members are initialised
    // in declaration order.
    TempDir dir;
    // Shared by each registry that new_process builds in a test, which is how secrets survive a
    // simulated restart.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::filesystem::path file = dir.path() / "app.store.json";

    // A fresh registry is what the next process start sees.
    StoreRegistry new_process() { return StoreRegistry(dir.path(), secrets, secret_keys); }
    // The error text is evaluated only when the expectation fails, so error() is not called on a
    // store that opened.
    std::shared_ptr<Store> open(StoreRegistry& registry) {
        auto store = registry.open("app.store.json", json::object());
        EXPECT_TRUE(store.has_value()) << store.error().message;
        return store.value();
    }
};

TEST_F(StoreTest, OpeningTheSameFileTwiceSharesOneInMemoryCopy) {
    auto registry = new_process();
    auto first = open(registry);
    auto second = open(registry);
    first->set("tray_only", false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->get("tray_only"), json(false));
    EXPECT_EQ(registry.add_handle(first), registry.add_handle(second));
}

TEST_F(StoreTest, SaveWritesTwoSpaceIndentedJsonWithoutSecrets) {
    auto registry = new_process();
    auto store = open(registry);
    json session = {{"access_token", "a"}, {"refresh_token", "r"}, {"user", {{"id", "u1"}}}};
    store->set("desktop_session", session);
    store->set("desktop_transfer_nacl_secret_b64", "c2VjcmV0");
    store->set("desktop_installation_id", "0123abcd");
    ASSERT_TRUE(store->save().has_value());

    // The installation id is not in secret_keys, so it alone stays in the file. The comparison is
    // byte for byte and allows no trailing newline.
    EXPECT_EQ(read_text(file), "{\n  \"desktop_installation_id\": \"0123abcd\"\n}");
    EXPECT_EQ(secrets->items.at({"dev.example.test", "desktop_session"}), session.dump());

    // The file now lacks both secrets, so the second registry can get them only from the shared
    // secret store.
    auto restarted = new_process();
    auto reopened = open(restarted);
    EXPECT_EQ(reopened->get("desktop_session"), session);
    EXPECT_EQ(reopened->get("desktop_transfer_nacl_secret_b64"), json("c2VjcmV0"));
    EXPECT_EQ(reopened->get("desktop_installation_id"), json("0123abcd"));
}

TEST_F(StoreTest, ASecretFoundInTheFileMovesToTheCredentialStoreAndLeavesAtTheNextSave) {
    write_text(file, R"({"desktop_session": {"access_token": "old"}, "tray_only": true})");
    auto registry = new_process();
    auto store = open(registry);

    // No save has happened yet: opening alone must both keep the value readable and copy it to the
    // credential store.
    EXPECT_EQ(store->get("desktop_session"), json({{"access_token", "old"}}));
    EXPECT_EQ(secrets->items.at({"dev.example.test", "desktop_session"}),
              R"({"access_token":"old"})");
    ASSERT_TRUE(store->save().has_value());
    EXPECT_EQ(json::parse(read_text(file)), json({{"tray_only", true}}));
}

TEST_F(StoreTest, ADeletedSecretLeavesTheCredentialStoreAtSave) {
    secrets->items[{"dev.example.test", "desktop_session"}] = R"({"access_token":"a"})";
    auto registry = new_process();
    auto store = open(registry);
    // No file exists here, so a true result also shows that opening loaded the seeded secret into
    // memory.
    EXPECT_TRUE(store->remove("desktop_session"));
    ASSERT_TRUE(store->save().has_value());
    EXPECT_FALSE(secrets->items.contains({"dev.example.test", "desktop_session"}));
}

TEST_F(StoreTest, AnotherStoreFileNeverTouchesTheSecretsOfTheOwningFile) {
    secrets->items[{"dev.example.test", "desktop_session"}] = R"({"access_token":"a"})";
    auto registry = new_process();
    auto other = registry.open("other.json", json::object());
    ASSERT_TRUE(other.has_value());
    // The key name matches a secret, but other.json is not the owning file. Saving after set could
    // overwrite the credential and saving after clear could delete it, so both are tried.
    other.value()->set("desktop_session", "plain");
    ASSERT_TRUE(other.value()->save().has_value());
    other.value()->clear();
    ASSERT_TRUE(other.value()->save().has_value());

    EXPECT_EQ(secrets->items.at({"dev.example.test", "desktop_session"}),
              R"({"access_token":"a"})");
    EXPECT_EQ(open(registry)->get("desktop_session"), json({{"access_token", "a"}}));
}

TEST_F(StoreTest, AFailingCredentialStoreFailsTheSaveAndLeavesTheFileAsItWas) {
    write_text(file, R"({"desktop_session": "in-file"})");
    // The file holds a secret that must move on opening, so a locked keyring already refuses the
    // open.
    secrets->failure = "the keyring is locked";
    auto registry = new_process();
    auto refused = registry.open("app.store.json", json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "the keyring is locked");

    // The failure is lifted just long enough to open the store, then set again so that it hits the
    // save alone.
    secrets->failure.reset();
    auto store = open(registry);
    store->set("desktop_transfer_nacl_secret_b64", "new");
    secrets->failure = "the keyring is locked";
    EXPECT_FALSE(store->save().has_value());
    EXPECT_EQ(read_text(file), R"({"desktop_session": "in-file"})");
}

TEST_F(StoreTest, ACorruptFileFailsTheLoadAndIsNeverOverwritten) {
    // The first text is cut off; the other two are valid JSON but not objects, and must be refused
    // with the same message.
    for (const std::string corrupt : {"{\"tray_only\": tru", "[1, 2]", "\"text\""}) {
        write_text(file, corrupt);
        auto registry = new_process();
        auto store = registry.open("app.store.json", json::object());
        ASSERT_FALSE(store.has_value()) << corrupt;
        EXPECT_EQ(store.error().message, "the store file " + file.string() +
                                             " is not a valid JSON object; it was left unchanged");
        EXPECT_EQ(read_text(file), corrupt);
        // Nothing was kept, so a repaired file loads on the next try.
        write_text(file, R"({"tray_only": true})");
        EXPECT_EQ(open(registry)->get("tray_only"), json(true));
    }
}

TEST_F(StoreTest, AFailedReloadKeepsWhatIsInMemory) {
    auto registry = new_process();
    auto store = open(registry);
    store->set("desktop_device_row_id", "row-1");
    ASSERT_TRUE(store->save().has_value());
    write_text(file, "not json");
    // Reloads a store that is already open: the parse error must surface before the entries in
    // memory are replaced.
    EXPECT_FALSE(store->load().has_value());
    EXPECT_EQ(store->get("desktop_device_row_id"), json("row-1"));
}

TEST_F(StoreTest, FileNamesStayInsideTheStoreFolder) {
    auto registry = new_process();
    // These cover a parent step, an absolute path, an empty name, a climb hidden behind a folder
    // and a name without a file part. For example, a/../../b.json normalises to ../b.json, which
    // lies outside the folder.
    for (const std::string name : {"../escape.json", "/etc/passwd", "", "a/../../b.json", "dir/"}) {
        auto store = registry.open(name, json::object());
        ASSERT_FALSE(store.has_value()) << name;
        EXPECT_EQ(store.error().message, "invalid store path: " + name);
    }
    auto nested = registry.open("nested/settings.json", json::object());
    ASSERT_TRUE(nested.has_value());
    // Nothing in the test creates the nested folder, so it must exist by the time save returns.
    ASSERT_TRUE(nested.value()->save().has_value());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "nested" / "settings.json"));
}

TEST_F(StoreTest, ResetGoesBackToTheFirstOpenersDefaults) {
    auto registry = new_process();
    auto store = registry.open("app.store.json", json{{"tray_only", true}}).value();
    // The store is already open, so the false passed by this second opener is ignored.
    EXPECT_EQ(registry.open("app.store.json", json{{"tray_only", false}}).value()->get("tray_only"),
              json(true));
    store->set("tray_only", false);
    store->set("other", 1);
    store->reset();
    // Reset restores tray_only to true and also drops other, which had no default. Clear, below,
    // leaves nothing, not even defaults.
    EXPECT_EQ(store->entries(), (std::vector<std::pair<std::string, json>>{{"tray_only", true}}));
    store->clear();
    EXPECT_EQ(store->length(), 0u);
}

TEST(StagedFileTest, AnInterruptedSaveLeavesTheOldFileIntact) {
    TempDir dir;
    auto target = dir.path() / "app.store.json";
    write_text(target, "old content");
    {
        auto staged = StagedFile::stage(target, "new content", {.mode = 0600});
        ASSERT_TRUE(staged.has_value());
        EXPECT_EQ(read_text(target), "old content");
        // Dropped without commit: the process died before the rename.
    }
    EXPECT_EQ(read_text(target), "old content");
    // A count of one means that the dropped staged file also removed its temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    ASSERT_TRUE(write_file_atomically(target, "new content", {.mode = 0600}).has_value());
    EXPECT_EQ(read_text(target), "new content");
    // Masking with perms::all leaves just the mode bits; 0600 is owner read (0400) plus owner
    // write (0200).
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(StagedFileTest, ATargetNameNearTheLimitIsNotRefusedForItsTemporaryName) {
    TempDir dir;
    // A name of NAME_MAX characters is the longest allowed, so a temporary name made by appending
    // a suffix to it would be refused.
    auto target = dir.path() / std::string(NAME_MAX, 'n');
    ASSERT_TRUE(write_file_atomically(target, "content").has_value());
    EXPECT_EQ(read_text(target), "content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace framework::plugins

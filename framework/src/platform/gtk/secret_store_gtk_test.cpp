/*
 * Exercises the secret store against a real Secret Service, first directly and then through
 * plugins::StoreRegistry. Both tests therefore need a session whose default collection can be
 * written. Items outlive the process, so each test ends by deleting what it stored.
 */
#include "framework/plugins/store.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "plugin_services_gtk.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace framework::platform::gtk {
namespace {

using nlohmann::json;

// Every test uses its own service name so runs never see each other's items.
std::string unique_service(const char* name) {
    // The name separates the tests and the process id separates the runs: in process 4242, "store"
    // becomes "dev.example.secret-test.store.4242".
    return std::string("dev.example.secret-test.") + name + "." + std::to_string(::getpid());
}

TEST(GtkSecretStoreTest, ItemsRoundTripThroughTheSecretService) {
    auto secrets = make_secret_store();
    auto service = unique_service("round-trip");
    auto missing = secrets->load(service, "desktop_session");
    ASSERT_TRUE(missing.has_value()) << missing.error().message;
    EXPECT_EQ(missing.value(), std::nullopt);

    ASSERT_TRUE(secrets->save(service, "desktop_session", R"({"access_token":"a"})").has_value());
    // A second save under the same pair must replace the first, so the load below finds "b".
    ASSERT_TRUE(secrets->save(service, "desktop_session", R"({"access_token":"b"})").has_value());
    ASSERT_TRUE(secrets->save(service, "other", "x").has_value());
    EXPECT_EQ(secrets->load(service, "desktop_session").value(), R"({"access_token":"b"})");
    // A fresh connection sees what the first one wrote: the item lives in the keyring.
    EXPECT_EQ(make_secret_store()->load(service, "other").value(), "x");

    ASSERT_TRUE(secrets->remove(service, "desktop_session").has_value());
    // Removing an item that is already gone must still succeed.
    ASSERT_TRUE(secrets->remove(service, "desktop_session").has_value());
    EXPECT_EQ(secrets->load(service, "desktop_session").value(), std::nullopt);
    EXPECT_EQ(secrets->load(service, "other").value(), "x");
    ASSERT_TRUE(secrets->remove(service, "other").has_value());
}

TEST(GtkSecretStoreTest, TheStoreKeepsItsSecretKeysInTheKeyringAndOutOfTheFile) {
    plugins::testing::TempDir dir;
    auto service = unique_service("store");
    plugins::SecretKeys keys{
        service, {"desktop_session", "desktop_transfer_nacl_secret_b64"}, "auth.store.json"};
    auto file = dir.path() / "auth.store.json";
    // The file starts with one of the secret keys in plain text beside an ordinary key. Once the
    // store has been saved, only the ordinary one may remain.
    std::ofstream(file) << R"({"desktop_transfer_nacl_secret_b64": "a2V5", "tray_only": false})";

    plugins::StoreRegistry first(dir.path(), make_secret_store(), keys);
    auto store = first.open("auth.store.json", json::object());
    ASSERT_TRUE(store.has_value()) << store.error().message;
    store.value()->set("desktop_session", json{{"access_token", "t"}, {"refresh_token", "r"}});
    ASSERT_TRUE(store.value()->save().has_value());

    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(json::parse(text.str()), json({{"tray_only", false}}));

    // A second registry over the same folder plays the part of a restart. The file no longer holds
    // the secrets, so both values must come from the keyring.
    plugins::StoreRegistry restarted(dir.path(), make_secret_store(), keys);
    auto reopened = restarted.open("auth.store.json", json::object()).value();
    EXPECT_EQ(reopened->get("desktop_transfer_nacl_secret_b64"), json("a2V5"));
    EXPECT_EQ(reopened->get("desktop_session"),
              json({{"access_token", "t"}, {"refresh_token", "r"}}));
    reopened->clear();
    ASSERT_TRUE(reopened->save().has_value());
    // Clearing and saving has to reach the keyring too, otherwise the secret would outlive the
    // store's contents.
    EXPECT_EQ(make_secret_store()->load(service, "desktop_session").value(), std::nullopt);
}

} // namespace
} // namespace framework::platform::gtk

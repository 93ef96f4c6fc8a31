/*
 * Tests the dialog plugin side by side with the file plugin on one context, so that a path chosen
 * in a dialog shows its effect as access to the file. The fake dialogs take their answers from
 * lists that a test fills before the call, and they keep the requests they were given. The cases
 * cover what a choice admits, cancelled and multiple picks, errors from the service and malformed
 * arguments.
 */
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call;

// Both plugins are initialized with the same context and so share one scope. The context is
// declared before them, which means it is destroyed after them.
class DialogPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dialogs.initialize(context).has_value());
        ASSERT_TRUE(files.initialize(context).has_value());
    }
    testing::TempDir dir;
    testing::FakeContext context;
    DialogPlugin dialogs;
    FsPlugin files;
};

TEST_F(DialogPluginTest, APickedFileBecomesReadableAndAChosenPathWritable) {
    // The file lies in a hidden folder and is refused at first, so the later read can succeed only
    // because of the pick.
    auto hidden = dir.path() / ".hidden" / "notes.txt";
    fs::create_directories(hidden.parent_path());
    std::ofstream(hidden) << "picked";
    EXPECT_EQ(call(files, "read_file", {{"path", hidden.string()}})->answer().error,
              "forbidden path: " + hidden.string());

    context.dialogs->picks.push_back(std::vector<fs::path>{hidden});
    // The outer braces around the filter make `filters` a list that holds one object, not the
    // object itself.
    auto options = json{{"multiple", false},
                        {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}}}};
    EXPECT_EQ(call(dialogs, "open", {{"options", options}})->answer().value, hidden.string());
    EXPECT_EQ(context.dialogs->open_requests.at(0).filters.at(0).extensions,
              (std::vector<std::string>{"png", "jpg"}));
    // The same call that was refused above now returns the content, and it arrives as bytes
    // instead of a JSON value.
    auto read = call(files, "read_file", {{"path", hidden.string()}});
    EXPECT_EQ(std::string(read->answer().bytes.begin(), read->answer().bytes.end()), "picked");

    auto target = dir.path() / "out" / "saved.txt";
    fs::create_directories(target.parent_path());
    context.dialogs->saves.push_back(std::optional<fs::path>{target});
    EXPECT_EQ(
        call(dialogs, "save", {{"options", {{"defaultPath", target.string()}}}})->answer().value,
        target.string());
    EXPECT_EQ(call(files, "write_file", {{"path", target.string()}}, {'o', 'k'})->answer().value,
              nullptr);
    // Only the chosen file: its neighbours stay outside the scope.
    auto neighbour = (target.parent_path() / "other.txt").string();
    EXPECT_EQ(call(files, "write_file", {{"path", neighbour}})->answer().error,
              "forbidden path: " + neighbour);
}

TEST_F(DialogPluginTest, CancelledAndMultiplePicks) {
    // An empty list and an empty optional stand for a cancelled dialog. Both calls also leave out
    // `options` altogether, which must not be an error.
    context.dialogs->picks.push_back(std::vector<fs::path>{});
    EXPECT_EQ(call(dialogs, "open")->answer().value, nullptr);
    context.dialogs->saves.push_back(std::optional<fs::path>{});
    EXPECT_EQ(call(dialogs, "save")->answer().value, nullptr);

    // One folder and one path that is expected to be no folder, picked together with `recursive`
    // set.
    context.dialogs->picks.push_back(std::vector<fs::path>{dir.path(), "/tmp/b.txt"});
    EXPECT_EQ(call(dialogs, "open",
                   {{"options", {{"multiple", true}, {"directory", true}, {"recursive", true}}}})
                  ->answer()
                  .value,
              json({dir.path().string(), "/tmp/b.txt"}));
    // `recursive` applies to the folder only; the other path is admitted with false although the
    // page asked for it.
    EXPECT_EQ(context.scope.admitted,
              (std::vector<std::pair<fs::path, bool>>{{dir.path(), true}, {"/tmp/b.txt", false}}));
    // An error from the service rejects the call with its text unchanged.
    context.dialogs->picks.push_back(Error{"no display"});
    EXPECT_EQ(call(dialogs, "open")->answer().error, "no display");
}

TEST_F(DialogPluginTest, MessagesCarryTitleKindAndButtons) {
    context.dialogs->buttons.push_back(std::string("Ok"));
    EXPECT_EQ(
        call(dialogs, "message",
             {{"message", "Could not load devices: x"}, {"title", "Lumvo"}, {"kind", "error"}})
            ->answer()
            .value,
        "Ok");
    const auto& shown = context.dialogs->message_requests.at(0);
    EXPECT_EQ(shown.title, "Lumvo");
    EXPECT_EQ(shown.message, "Could not load devices: x");
    EXPECT_EQ(shown.kind, platform::MessageKind::Error);
    // The call named no buttons, so this is the fallback.
    EXPECT_EQ(shown.buttons, platform::MessageButtons::Ok);

    // The remaining calls fail while their arguments are parsed, so no dialog answer has to be
    // prepared for them.
    EXPECT_EQ(call(dialogs, "message", {{"message", "m"}, {"kind", "fatal"}})->answer().error,
              "invalid args `kind`: expected one of info, warning, error");
    EXPECT_EQ(call(dialogs, "message", {{"title", "t"}})->answer().error,
              "invalid args `message` for command `message`: command message missing required key "
              "message");
    // The filter has a name but no `extensions`, which is refused just like a value of the wrong
    // type.
    EXPECT_EQ(
        call(dialogs, "open", {{"options", {{"filters", {{{"name", "x"}}}}}}})->answer().error,
        "invalid args `filters` for command `open`: expected a list of {name, extensions}");
}

TEST(DialogPluginCommands, TableNamesExactlyTheManifestsCommands) {
    // The constructor fills the command table, so the names can be read without initializing the
    // plugin.
    DialogPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

/*
 * Tests the opener plugin against a fake launcher that records what it is asked to open or reveal.
 * A fixture admits two folders for paths and switches the page links on. One table of cases covers
 * opened and refused targets, and further tests cover revealing, the page script and the command
 * table.
 */
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::call;

class OpenerPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        context.scope.open_path_folders = {"/tmp", "/home/u/Downloads"};
        ASSERT_TRUE(plugin.initialize(context).has_value());
    }
    testing::FakeContext context;
    OpenerPlugin plugin{OpenerPlugin::PageLinks::On};
};

TEST_F(OpenerPluginTest, OpensUrlsAndPathsWithinTheirScopes) {
    struct Case {
        std::string command;
        json args;
        std::string error; // empty: opened
    };
    // The allowed and refused cases are mixed, and the Documents path differs from the admitted
    // Downloads folder just below the same parent. The number 7 tests the argument's type, which
    // must fail before a scope check has a string to judge.
    const Case cases[] = {
        {"open_url", {{"url", "https://lumvo.example/help"}}, ""},
        {"open_url", {{"url", "mailto:help@lumvo.example"}}, ""},
        {"open_url", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {"open_url",
         {{"url", "https://x"}, {"with", "firefox"}},
         "opening with a chosen program is not supported: firefox"},
        {"open_path", {{"path", "/home/u/Downloads/a.pdf"}}, ""},
        {"open_path",
         {{"path", "/home/u/Documents/a.pdf"}},
         "Not allowed to open path /home/u/Documents/a.pdf"},
        {"open_path",
         {{"path", 7}},
         "invalid args `path` for command `open_path`: expected a string"},
    };
    std::vector<std::string> expected_opened;
    for (const auto& c : cases) {
        auto answer = call(plugin, c.command, c.args);
        EXPECT_EQ(answer->answer().error, c.error) << c.args;
        // The cases that open have a single argument, so the first entry is the URL or path
        // itself.
        if (c.error.empty())
            expected_opened.push_back(c.args.begin()->get<std::string>());
    }
    // Comparing the whole list also proves that the refused cases never reached the launcher: of
    // the seven cases, three are recorded, in order.
    EXPECT_EQ(context.launcher->opened, expected_opened);
}

TEST_F(OpenerPluginTest, RevealsItemsInTheFileManager) {
    EXPECT_EQ(call(plugin, "reveal_item_in_dir", {{"paths", {"/home/u/a.txt"}}})->answer().value,
              nullptr);
    EXPECT_EQ(context.launcher->revealed, std::vector<std::string>{"/home/u/a.txt"});
    // An empty list must be an error and not a silent success.
    EXPECT_EQ(call(plugin, "reveal_item_in_dir", {{"paths", json::array()}})->answer().error,
              "invalid args `paths` for command `reveal_item_in_dir`: expected a non-empty list of "
              "paths");
}

TEST_F(OpenerPluginTest, ThePageLinkListenerComesOnlyWithTheOption) {
    // Looks for the command's full name in the script, since that is what links the page's clicks
    // to this plugin.
    EXPECT_NE(plugin.page_script().find("plugin:opener|open_url"), std::string_view::npos);
    // With the option off the script is empty, so nothing is added to a page.
    EXPECT_TRUE(OpenerPlugin(OpenerPlugin::PageLinks::Off).page_script().empty());
}

TEST(OpenerPluginCommands, TableNamesExactlyTheManifestsCommands) {
    OpenerPlugin plugin{OpenerPlugin::PageLinks::On};
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

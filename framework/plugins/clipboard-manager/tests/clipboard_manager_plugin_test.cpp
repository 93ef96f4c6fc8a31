/*
 * Drives the plugin through a fake context to pin the exact answers a page receives, and compares
 * its command names with the manifest.
 */
#include "framework/plugins/clipboard_manager_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using testing::call;

TEST(ClipboardManagerPluginTest, WritesAndReadsPlainText) {
    testing::FakeContext context;
    ClipboardManagerPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());

    EXPECT_EQ(call(plugin, "read_text")->answer().error,
              "The clipboard contents were not available in the requested format or the "
              "clipboard is empty.");
    // A successful write carries no data, so its answer is JSON null.
    EXPECT_EQ(call(plugin, "write_text", {{"text", "héllo"}})->answer().value, nullptr);
    EXPECT_EQ(call(plugin, "read_text")->answer().value, "héllo");
    // Empty text must resolve as "", unlike the absent text that was rejected at the start.
    context.clipboard->text = "";
    EXPECT_EQ(call(plugin, "read_text")->answer().value, "");
    EXPECT_EQ(call(plugin, "write_text", {{"text", 1}})->answer().error,
              "invalid args `text` for command `write_text`: expected a string");
}

// Needs no `initialize`: the constructor has already filled the table, and reading names runs no
// handler.
TEST(ClipboardManagerPluginCommands, TableNamesExactlyTheManifestsCommands) {
    ClipboardManagerPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

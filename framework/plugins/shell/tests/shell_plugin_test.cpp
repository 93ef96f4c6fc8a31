/*
 * Checks the open command with a fake launcher that records targets, covering scope refusal, a
 * chosen program, a launcher failure and the unsupported execute command.
 */
#include "framework/plugins/shell_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using testing::call;

TEST(ShellPluginTest, OpensOnlyWhatTheScopeAdmitsAndOnlyWithTheDefaultHandler) {
    testing::FakeContext context;
    ShellPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());

    EXPECT_EQ(call(plugin, "open", {{"path", "https://example.com/a"}})->answer().value, nullptr);
    EXPECT_EQ(call(plugin, "open", {{"path", "/etc/passwd"}})->answer().error,
              "shell open refused: /etc/passwd");
    // The target itself is in scope, as the later call with the same path shows by reaching the
    // launcher, so the refusal comes from the "with" argument.
    EXPECT_EQ(call(plugin, "open", {{"path", "https://example.com"}, {"with", "/bin/sh"}})
                  ->answer()
                  .error,
              "opening with a chosen program is not supported: /bin/sh");
    // The refused calls left no trace here, so refusal happens before the launcher is used.
    EXPECT_EQ(context.launcher->opened, std::vector<std::string>{"https://example.com/a"});

    // The launcher's own message reaches the page unchanged.
    context.launcher->failure = "xdg-open: not found (os error 2)";
    EXPECT_EQ(call(plugin, "open", {{"path", "https://example.com"}})->answer().error,
              "xdg-open: not found (os error 2)");
    EXPECT_EQ(call(plugin, "execute", {{"program", "sh"}})->answer().error,
              "plugin:shell|execute is not supported on this desktop");
}

TEST(ShellPluginCommands, TableNamesExactlyTheManifestsCommands) {
    ShellPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

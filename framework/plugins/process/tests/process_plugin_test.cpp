/*
 * Drives the exit and restart commands against a fake app_control that records the calls, so the
 * test process keeps running and both the answers and the recorded codes can be checked.
 */
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using testing::call;

TEST(ProcessPluginTest, ExitsWithTheGivenCodeAndRestarts) {
    testing::FakeContext context;
    ProcessPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());

    EXPECT_EQ(call(plugin, "exit", {{"code", 0}})->answer().value, nullptr);
    call(plugin, "exit", {{"code", 3}});
    // Codes arrive in call order, and 0 is a real request to exit, not a missing value.
    EXPECT_EQ(context.app_control->exits, (std::vector<int>{0, 3}));
    EXPECT_EQ(call(plugin, "exit", {{"code", "0"}})->answer().error,
              "invalid args `code` for command `exit`: expected an integer");
    // 1 << 40 is 1099511627776, far above the int maximum of 2147483647.
    EXPECT_EQ(call(plugin, "exit", {{"code", 1LL << 40}})->answer().error,
              "exit code out of range: 1099511627776");
    // Still two: neither the string "0" nor the oversized number reached app_control.
    EXPECT_EQ(context.app_control->exits.size(), 2u);

    EXPECT_EQ(call(plugin, "restart")->answer().value, nullptr);
    EXPECT_EQ(context.app_control->restarts, 1);

    // A replacement that cannot start leaves this process running and the page told why.
    context.app_control->restart_error = "restart failed: Resource temporarily unavailable";
    EXPECT_EQ(call(plugin, "restart")->answer().error,
              "restart failed: Resource temporarily unavailable");
    // The failed attempt is not counted as a restart and did not fall back to an exit.
    EXPECT_EQ(context.app_control->restarts, 1);
    EXPECT_EQ(context.app_control->exits.size(), 2u);
}

TEST(ProcessPluginCommands, TableNamesExactlyTheManifestsCommands) {
    ProcessPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

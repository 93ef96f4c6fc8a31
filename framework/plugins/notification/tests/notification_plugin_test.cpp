/*
 * Runs the notification plugin against a fake notifier that records what it is shown and can be
 * told to fail. It follows one plugin through successful calls, a failing notifier, a missing
 * title and a missing service, then compares the command table with the manifest.
 */
#include "framework/plugins/notification_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::call;

TEST(NotificationPluginTest, NotifiesThroughTheDesktopAndReportsPermissionGranted) {
    testing::FakeContext context;
    NotificationPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());

    EXPECT_EQ(call(plugin, "notify", {{"options", {{"title", "Lumvo"}, {"body", "Sent"}}}})
                  ->answer()
                  .value,
              nullptr);
    call(plugin, "show", {{"options", {{"title", "Only a title"}}}});
    // Both commands end in the same record, in call order, and the call without a body is recorded
    // with an empty one.
    EXPECT_EQ(context.notifier->shown, (std::vector<std::pair<std::string, std::string>>{
                                           {"Lumvo", "Sent"}, {"Only a title", ""}}));

    // A failure text from the notifier must reach the page unchanged.
    context.notifier->failure = "no notification service on the bus";
    EXPECT_EQ(call(plugin, "notify", {{"options", {{"title", "t"}}}})->answer().error,
              "no notification service on the bus");
    EXPECT_EQ(
        call(plugin, "notify", {{"options", {{"body", "b"}}}})->answer().error,
        "invalid args `title` for command `notify`: command notify missing required key title");

    EXPECT_EQ(call(plugin, "is_permission_granted")->answer().value, true);
    EXPECT_EQ(call(plugin, "request_permission")->answer().value, "granted");
    EXPECT_EQ(call(plugin, "permission_state")->answer().value, "granted");
    // Taking the service away after `initialize` works because the handler looks it up on each
    // call. This comes last of the notify checks, since they need the notifier.
    context.services().notifier.reset();
    EXPECT_EQ(call(plugin, "notify", {{"options", {{"title", "t"}}}})->answer().error,
              "this application has no notification service");
    EXPECT_EQ(call(plugin, "get_active")->answer().error,
              "plugin:notification|get_active is not supported on this desktop");
}

TEST(NotificationPluginCommands, TableNamesExactlyTheManifestsCommands) {
    NotificationPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

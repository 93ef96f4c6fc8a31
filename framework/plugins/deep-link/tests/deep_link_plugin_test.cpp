/*
 * Tests the deep-link plugin with a fake context that records emitted events and exposes the
 * channel's receiver, so a test can play the second process by calling it. The cases cover which
 * URLs count as the application's own, what is announced, when the receiver is dropped and when a
 * hand-over takes place. A last test compares the command table with the manifest.
 */
#include "framework/plugins/deep_link_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::call;

TEST(DeepLinkPluginTest, LaunchUrlsOfTheOwnSchemeAreTheCurrentOnes) {
    testing::FakeContext context;
    // Two arguments match: one in upper case, which keeps its spelling, and one without slashes.
    // "lumvoo" is a different scheme, and the path starts with '/', so its colon ends no scheme.
    DeepLinkPlugin plugin({"lumvo"}, {"--automation", "LUMVO://x?code=abc", "https://a",
                                      "lumvo:p?c=1", "lumvoo://no", "/tmp/lumvo:x"});
    ASSERT_TRUE(plugin.initialize(context).has_value());
    EXPECT_EQ(call(plugin, "get_current")->answer().value,
              json({"LUMVO://x?code=abc", "lumvo:p?c=1"}));

    DeepLinkPlugin plain({"lumvo"}, {"--automation"});
    ASSERT_TRUE(plain.initialize(context).has_value());
    // Without launch URLs the answer is null, not an empty list.
    EXPECT_EQ(call(plain, "get_current")->answer().value, nullptr);
}

TEST(DeepLinkPluginTest, HandedOverAndNavigatedUrlsReachEveryWindowAsNewUrls) {
    testing::FakeContext context;
    DeepLinkPlugin plugin({"lumvo"}, {});
    ASSERT_TRUE(plugin.initialize(context).has_value());
    ASSERT_TRUE(context.deep_links->receiver);

    context.deep_links->receiver({"lumvo://x?code=abc", "https://elsewhere"});
    // Nothing is left of this list after filtering, so it adds no event. Of the four URLs sources
    // here, only the first hand-over and the first navigation are counted below.
    context.deep_links->receiver({"https://only-foreign"});
    EXPECT_TRUE(plugin.intercept_navigation("lumvo://auth/desktop?code=42"));
    EXPECT_FALSE(plugin.intercept_navigation("https://localhost:47800/auth/login"));

    ASSERT_EQ(context.emitted.size(), 2u);
    EXPECT_EQ(context.emitted[0].name, "deep-link://new-url");
    EXPECT_EQ(context.emitted[0].payload, json({"lumvo://x?code=abc"}));
    EXPECT_EQ(context.emitted[1].payload, json({"lumvo://auth/desktop?code=42"}));
    // Launch URLs stay what the process was started with.
    EXPECT_EQ(call(plugin, "get_current")->answer().value, nullptr);
}

TEST(DeepLinkPluginTest, APluginThatIsGoneReceivesNothing) {
    testing::FakeContext context;
    {
        // The inner block ends the plugin's life before the context's, so the fake channel can
        // still be inspected afterwards.
        DeepLinkPlugin plugin({"lumvo"}, {});
        ASSERT_TRUE(plugin.initialize(context).has_value());
        EXPECT_TRUE(context.deep_links->receiver);
    }
    EXPECT_FALSE(context.deep_links->receiver);
}

TEST(DeepLinkPluginTest, ASecondProcessHandsItsUrlsOnlyToARunningInstance) {
    testing::FakeDeepLinkChannel channel;
    auto handed =
        DeepLinkPlugin::hand_over_to_running_instance(channel, {"lumvo"}, {"lumvo://x?code=abc"});
    EXPECT_FALSE(handed.value()); // nobody runs: this process becomes the instance

    channel.running_instance = true;
    // An instance is running now, but no argument is a URL of the scheme, so the result is false
    // all the same.
    EXPECT_FALSE(DeepLinkPlugin::hand_over_to_running_instance(channel, {"lumvo"}, {"--automation"})
                     .value());
    EXPECT_TRUE(DeepLinkPlugin::hand_over_to_running_instance(channel, {"lumvo"},
                                                              {"x", "lumvo://x?code=abc"})
                    .value());
    // One entry in all: neither earlier attempt was recorded, and "x" was filtered out of the last
    // one.
    EXPECT_EQ(channel.handed_over, (std::vector<std::vector<std::string>>{{"lumvo://x?code=abc"}}));
}

TEST(DeepLinkPluginCommands, TableNamesExactlyTheManifestsCommands) {
    DeepLinkPlugin plugin({"lumvo"}, {});
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

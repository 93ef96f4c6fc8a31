/*
 * Checks that the http plugin refuses a fetch with the scope's text, rejects follow-up commands by
 * request id, and registers the manifest's commands.
 */
#include "framework/plugins/http_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::call;

TEST(HttpPluginTest, EveryRequestIsRefusedWithTheScopeText) {
    testing::FakeContext context;
    HttpPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());
    // The fake scope is left as constructed, with no URL granted, so neither a local host nor
    // another scheme makes a difference.
    for (const char* url :
         {"https://localhost:47800/api/devices", "http://127.0.0.1/", "ftp://x"}) {
        auto answer = call(plugin, "fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
        EXPECT_EQ(answer->answer().error,
                  std::string("url not allowed on the configured scope: ") + url);
    }
    // Without a `clientConfig` the arguments count as empty, so the error is about the missing
    // `url` inside it.
    EXPECT_EQ(call(plugin, "fetch", json::object())->answer().error,
              "invalid args `url` for command `fetch`: command fetch missing required key url");
    for (const char* command :
         {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"})
        EXPECT_EQ(call(plugin, command, {{"rid", 3}})->answer().error, "no request with id 3");
}

TEST(HttpPluginCommands, TableNamesExactlyTheManifestsCommands) {
    HttpPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

/*
 * Exercises the store plugin through its page commands and its native open method, with a fake
 * context in place of the desktop and store files in a temporary folder. It covers sharing between
 * the two sides, the answer of each command, and the error texts of bad calls. A last test
 * compares the command table with the manifest.
 */
#include "framework/plugins/store_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using nlohmann::json;
using testing::call;
using testing::FakeContext;
using testing::TempDir;

// Gives each test a fresh plugin, initialized before the test body runs. desktop_session is a
// secret key just in auth.json, so the same key in another file is stored as plain JSON.
class StorePluginTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(plugin.initialize(context).has_value()); }
    json ok(std::string_view command, json args) {
        auto answer = call(plugin, command, std::move(args));
        EXPECT_TRUE(answer->answered());
        EXPECT_EQ(answer->answer().error, "") << command;
        return answer->answer().value;
    }
    std::string error(std::string_view command, json args) {
        auto answer = call(plugin, command, std::move(args));
        EXPECT_EQ(answer->answer().kind, testing::RecordingResponder::Kind::Error) << command;
        return answer->answer().error;
    }

    // Declared first because plugin takes its path from it, and destroyed last because members go
    // in reverse order.
    TempDir dir;
    FakeContext context;
    StorePlugin plugin{{{"desktop_session"}, "auth.json", dir.path()}};
};

TEST_F(StorePluginTest, PagesAndTheNativeSideShareOneStorePerFile) {
    // Asking for a store that was not opened yet answers null and does not open it; the handle
    // comes from load.
    EXPECT_EQ(ok("get_store", {{"path", "auth.json"}}), json(nullptr));
    auto rid = ok("load", {{"path", "auth.json"}});
    EXPECT_EQ(ok("load", {{"path", "auth.json"}, {"options", {{"defaults", json::object()}}}}),
              rid);
    EXPECT_EQ(ok("get_store", {{"path", "auth.json"}}), rid);

    ok("set", {{"rid", rid}, {"key", "tray_only"}, {"value", false}});
    auto native = plugin.open("auth.json");
    ASSERT_TRUE(native.has_value());
    EXPECT_EQ(native.value()->get("tray_only"), json(false));
    // Native writes reach the page without a save, since both hold the same Store object.
    native.value()->set("desktop_device_row_id", "row-7");
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "desktop_device_row_id"}}), json({"row-7", true}));
}

TEST_F(StorePluginTest, EveryCommandOfTheTableAnswers) {
    auto rid = ok("load", {{"path", "s.json"}});
    ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
    ok("set", {{"rid", rid}, {"key", "desktop_session"}, {"value", {{"access_token", "t"}}}});
    struct Case {
        std::string command;
        json args;
        json expected;
    };
    // The cases run in order on one store and build on each other: save then reload must bring the
    // session back from disk, the second delete finds nothing, and reset has no defaults to
    // restore. Lists come in key order, since the store uses a sorted map.
    const Case cases[] = {
        {"get", {{"key", "missing"}}, json::array({nullptr, false})},
        {"has", {{"key", "a"}}, true},
        {"keys", json::object(), json::array({"a", "desktop_session"})},
        {"values", json::object(), json::array({1, {{"access_token", "t"}}})},
        {"entries", json::object(),
         json::array(
             {json::array({"a", 1}), json::array({"desktop_session", {{"access_token", "t"}}})})},
        {"length", json::object(), 2},
        {"save", json::object(), nullptr},
        {"reload", json::object(), nullptr},
        {"get", {{"key", "desktop_session"}}, json::array({{{"access_token", "t"}}, true})},
        {"delete", {{"key", "a"}}, true},
        {"delete", {{"key", "a"}}, false},
        {"clear", json::object(), nullptr},
        {"length", json::object(), 0},
        {"reset", json::object(), nullptr},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args["rid"] = rid;
        EXPECT_EQ(ok(c.command, args), c.expected) << c.command << " " << c.args;
    }
}

TEST_F(StorePluginTest, BadCallsGetAClearText) {
    EXPECT_EQ(error("get", {{"rid", 99}, {"key", "a"}}), "store handle 99 is not open");
    EXPECT_EQ(error("load", {{"path", "../x.json"}}), "invalid store path: ../x.json");
    EXPECT_EQ(error("load", json::object()),
              "invalid args `path` for command `load`: command load missing required key path");
    auto rid = ok("load", {{"path", "s.json"}});
    EXPECT_EQ(error("set", {{"rid", rid}, {"key", 5}, {"value", 1}}),
              "invalid args `key` for command `set`: expected a string");
    EXPECT_EQ(error("set", {{"rid", rid}, {"key", "k"}}),
              "invalid args `value` for command `set`: command set missing required key value");
    EXPECT_EQ(error("watch", {{"rid", rid}}), "Command watch not found");
}

TEST(StorePluginCommands, TableNamesExactlyTheManifestsCommands) {
    // The table is built in the constructor, so no initialize is needed to read its names.
    StorePlugin plugin{{{}, "store.json", {}}};
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

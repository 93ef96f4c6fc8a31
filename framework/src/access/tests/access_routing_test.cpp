/*
 * Drives calls through a whole test application to show that the access check runs before any
 * plugin or handler. Two plugins and a command handler each count their runs and answer with a
 * recognisable text. Each row then compares the answer that the page receives with the number of
 * runs it caused. Everything is put into the builder state before it is moved into the
 * application.
 */
#include "framework/access_builder.hpp"
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

// The table's check in the framework's real routing: a refused call reaches neither a
// plugin nor the application's handler, and the page gets the refusal text.
constexpr std::string_view k_main[] = {"main"};
constexpr AccessEntryData k_main_entry[] = {{AccessContext::local, "", k_main, {}, 0}};
// Only alpha is listed. beta is registered as a plugin but has no entry, so its refusal comes from
// the table and not from a missing plugin.
constexpr AccessCommandData k_allowed[] = {{"plugin:alpha|echo", k_main_entry}};
constexpr AccessTableData k_table{k_allowed, {}, {}, {}, false};

// Answers with its own name, so the reply shows which plugin ran. The counter is held by reference
// and must outlive the plugin.
class CountingPlugin final : public Plugin {
  public:
    CountingPlugin(std::string name, int& calls) : m_name(std::move(name)), m_calls(calls) {}
    std::string_view name() const override { return m_name; }
    Result<void> initialize(PluginContext&) override { return ok(); }
    bool handle(std::string_view, Invocation&& call) override {
        ++m_calls;
        call.resolve(m_name);
        return true;
    }

  private:
    std::string m_name;
    int& m_calls;
};

TEST(AccessRouting, RefusedCallsRunNothing) {
    // Both counters are declared before the application, so they are destroyed after it and the
    // references held by the plugins and the handler stay valid.
    int plugin_calls = 0;
    int handler_calls = 0;
    ApplicationBuilder::State state;
    state.plugins.push_back(std::make_unique<CountingPlugin>("alpha", plugin_calls));
    state.plugins.push_back(std::make_unique<CountingPlugin>("beta", plugin_calls));
    state.command_handler = [&handler_calls](Invocation&& call) {
        ++handler_calls;
        call.resolve("native");
        return true;
    };
    auto authority = AccessAuthority::create(k_table);
    ASSERT_TRUE(authority.has_value());
    // The check takes over the authority; the local result must not be used after this.
    state.access_check = make_access_check(std::move(authority).value());
    TestApp app(std::move(state));

    struct Case {
        std::string label;
        std::string page;
        std::string command;
        std::string answer; // the JSON the page receives
        int runs;           // plugin or handler calls it makes
    };
    const std::string local = "app://localhost/index.html";
    const std::string remote = "https://localhost:47800/sign-in";
    // "help" is outside the window list, so it is refused the plugin command but may still run the
    // application's own command from a local page.
    const Case cases[] = {
        {"main", local, "plugin:alpha|echo", json_text("alpha"), 1},
        {"help", local, "plugin:alpha|echo",
         json_text("Command plugin:alpha|echo not allowed by ACL"), 0},
        {"main", remote, "plugin:alpha|echo",
         json_text("Command plugin:alpha|echo not allowed by ACL"), 0},
        {"main", local, "plugin:beta|echo",
         json_text("Command plugin:beta|echo not allowed by ACL"), 0},
        {"help", local, "get_device_info", json_text("native"), 1},
        {"main", remote, "get_device_info", json_text("Command get_device_info not allowed by ACL"),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.page + " " + c.command);
        // The counters run on across rows, so each row is judged by the difference it makes.
        auto before = plugin_calls + handler_calls;
        auto log = app.call(c.label, c.command, nlohmann::json::object(), c.page);
        ASSERT_TRUE(app.settle(log));
        EXPECT_EQ(log->text(0), c.answer);
        EXPECT_EQ(plugin_calls + handler_calls - before, c.runs);
    }
}

} // namespace
} // namespace framework::testing

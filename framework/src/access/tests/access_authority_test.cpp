/*
 * Checks which commands an access table lets through, and which tables are rejected when the
 * authority is created. One small constant table supplies entries for window labels, webview
 * labels and a remote page, plus a command that is both allowed and denied. The first test runs
 * rows of callers against a single authority and compares either the kind of command or the exact
 * refusal text. The second builds tables with one fault each and expects creation to fail.
 */
#include "framework/access_authority.hpp"

#include <gtest/gtest.h>

namespace framework {
namespace {

// The parts of the check that the application's own table does not exercise: a denied
// command, a remote entry, webview patterns and wildcard labels.
constexpr std::string_view k_windows[] = {"main", "pane-*"};
// Matched against the webview label, apart from the window label.
constexpr std::string_view k_webviews[] = {"embedded"};
// A window pattern that no row uses as a label, so an entry holding it can match only through its
// webview pattern.
constexpr std::string_view k_no_labels[] = {"nobody"};
// Shared by several commands, so that their rows differ in the command or the caller and not in
// the entry.
constexpr AccessEntryData k_local_entry[] = {{AccessContext::local, "", k_windows, {}, 0}};
constexpr AccessEntryData k_webview_entry[] = {
    {AccessContext::local, "", k_no_labels, k_webviews, 0}};
// Has the same window patterns as the local entry; what sets it apart is the context and the page
// pattern.
constexpr AccessEntryData k_remote_entry[] = {
    {AccessContext::remote, "https://partner.example/*", k_windows, {}, 0}};
constexpr AccessCommandData k_allowed[] = {
    {"plugin:demo|both", k_local_entry},
    {"plugin:demo|embedded", k_webview_entry},
    {"plugin:demo|local", k_local_entry},
    {"plugin:demo|partner", k_remote_entry},
};
// The same entry as on the allowed side, so both lists match the same callers and the result shows
// which one wins.
constexpr AccessCommandData k_denied[] = {{"plugin:demo|both", k_local_entry}};
constexpr AccessTableData k_table{k_allowed, k_denied, {}, {}, false};

constexpr std::string_view k_app_page = "app://localhost/index.html";
constexpr auto local = AccessContext::local;
constexpr auto remote = AccessContext::remote;

// Adds refusal to the two command kinds, so that one column can state any expected result.
enum class Outcome { plugin, application, refused };

// One call and its expected result. The window and webview labels are separate, so a row can match
// by one and not by the other.
struct Case {
    const char* what;
    std::string_view window;
    std::string_view webview;
    AccessContext page;
    std::string_view url;
    std::string_view command;
    Outcome expected;
};

TEST(AccessAuthority, DecidesByTableContextAndLabels) {
    auto authority = AccessAuthority::create(k_table);
    ASSERT_TRUE(authority.has_value()) << authority.error().message;

    // Most rows change one thing from a row that passes: "main" may run the local command, while
    // "other" may not. The application's command needs no table entry and succeeds even for
    // "other", but is refused on a remote page.
    const Case cases[] = {
        {"denied wins over an allowed entry", "main", "main", local, k_app_page, "plugin:demo|both",
         Outcome::refused},
        {"plain label", "main", "main", local, k_app_page, "plugin:demo|local", Outcome::plugin},
        {"wildcard label", "pane-7", "pane-7", local, k_app_page, "plugin:demo|local",
         Outcome::plugin},
        {"label outside the patterns", "other", "other", local, k_app_page, "plugin:demo|local",
         Outcome::refused},
        {"webview pattern alone suffices", "x", "embedded", local, k_app_page,
         "plugin:demo|embedded", Outcome::plugin},
        {"remote entry on its page", "main", "main", remote, "https://partner.example/sign-in",
         "plugin:demo|partner", Outcome::plugin},
        {"remote entry not for local pages", "main", "main", local, k_app_page,
         "plugin:demo|partner", Outcome::refused},
        {"remote entry not for other sites", "main", "main", remote, "https://evil.example/",
         "plugin:demo|partner", Outcome::refused},
        {"local entry not for remote pages", "main", "main", remote, "https://partner.example/",
         "plugin:demo|local", Outcome::refused},
        {"unknown plugin command", "main", "main", local, k_app_page, "plugin:demo|nope",
         Outcome::refused},
        {"application command from any local window", "other", "other", local, k_app_page,
         "get_device_info", Outcome::application},
        {"application command from a remote page", "main", "main", remote,
         "https://partner.example/", "get_device_info", Outcome::refused},
        {"a name without the full prefix is the application's", "main", "main", local, k_app_page,
         "plugin", Outcome::application},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The command comes first here, unlike in the Case fields, where it follows the page and
        // its URL.
        auto result = authority.value()->check({c.command, c.window, c.webview, c.page, c.url});
        if (c.expected == Outcome::refused) {
            // A failed ASSERT leaves the whole test, so error() is not read on a successful
            // result; the remaining rows are then skipped.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message,
                      "Command " + std::string(c.command) + " not allowed by ACL");
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            // Refused rows were dealt with above, so anything other than plugin means application
            // here.
            EXPECT_EQ(result.value().kind, c.expected == Outcome::plugin
                                               ? CommandKind::plugin
                                               : CommandKind::application);
        }
    }
}

TEST(AccessAuthority, RejectsFaultyTables) {
    // Scope id 9 is set while the table built from it below lists no scopes, so the reference
    // leads nowhere.
    static constexpr AccessEntryData scoped[] = {{AccessContext::local, "", k_windows, {}, 9}};
    static constexpr AccessCommandData unknown_scope[] = {{"plugin:demo|x", scoped}};
    // The entry is the valid one from above; the fault is a key without the plugin prefix in the
    // allowed list.
    static constexpr AccessCommandData not_plugin[] = {{"get_device_info", k_local_entry}};
    EXPECT_FALSE(AccessAuthority::create({unknown_scope, {}, {}, {}, false}).has_value());
    EXPECT_FALSE(AccessAuthority::create({not_plugin, {}, {}, {}, false}).has_value());
}

} // namespace
} // namespace framework

/*
 * Runs the compiled-in access table through the framework's authority and checks its decision for
 * calls from the application's windows. Each Case names a window label, an origin, a command and
 * the expected outcome, and expect_case() turns it into one request and checks the answer. The
 * test first goes through hand-picked edge cases, then through each combination of window, listed
 * command and origin. The authority is created once and shared by all the checks.
 */
#include "framework/access_authority.hpp"
#include "lumvo/resolved_access_table.hpp"

#include <gtest/gtest.h>

namespace {

using framework::AccessContext;
using framework::CommandKind;

// The local page uses the app scheme, the remote one https. Both have the host localhost, so the
// host name alone does not tell them apart.
constexpr std::string_view k_app_page = "app://localhost/index.html";
constexpr std::string_view k_sign_in_page = "https://localhost:47800/sign-in";
// The seven windows of the built-in configuration plus "auth", which is not among them.
constexpr std::string_view k_labels[] = {"main", "receive",          "settings", "qr-pairing",
                                         "auth", "transfer-history", "help",     "send"};

// The first two values match the command kinds an allowed call can report here; a refused call has
// an error and no kind.
enum class Outcome { plugin, application, refused };

// Keeps the context and the page URL together, so that a case cannot pair the local context with
// the sign-in page by mistake.
struct Origin {
    AccessContext context;
    std::string_view url;
};
constexpr Origin k_local{AccessContext::local, k_app_page};
constexpr Origin k_remote{AccessContext::remote, k_sign_in_page};

// A case that leaves out scope_ids expects an allowed call to carry no command scope at all. For a
// refused case the list is not looked at.
struct Case {
    std::string_view label;
    Origin origin;
    std::string_view command;
    Outcome expected;
    std::vector<std::uint64_t> scope_ids = {};
};

// The label fills two fields of the request, so these cases do not cover a request in which the
// two differ. A failing ASSERT leaves only this function, and the caller's loop goes on to the
// next case; the trace tells which case failed.
void expect_case(const framework::AccessAuthority& authority, const Case& c) {
    SCOPED_TRACE(std::string(c.label) + " " + std::string(c.origin.url) + " " +
                 std::string(c.command));
    auto result = authority.check({c.command, c.label, c.label, c.origin.context, c.origin.url});
    if (c.expected == Outcome::refused) {
        ASSERT_FALSE(result.has_value());
        // The message repeats the command exactly as it was sent, so "plugin:event|emit " keeps
        // its trailing space in the expected text.
        EXPECT_EQ(result.error().message,
                  "Command " + std::string(c.command) + " not allowed by ACL");
        return;
    }
    // Must stop here on a refusal, because the lines below read value(), which a refused result
    // does not have.
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Refused cases have already returned, so an expectation other than plugin can only be
    // application.
    EXPECT_EQ(result.value().kind,
              c.expected == Outcome::plugin ? CommandKind::plugin : CommandKind::application);
    EXPECT_EQ(result.value().command_scope_ids, c.scope_ids);
}

TEST(AccessCheck, DecidesEveryCallOfTheApplication) {
    // Creation can fail, and the checks below dereference the authority, hence the ASSERT before
    // them.
    auto authority = framework::AccessAuthority::create(lumvo::resolved_access_table());
    ASSERT_TRUE(authority.has_value()) << authority.error().message;

    // Plugin commands depend on the label: "intruder" is refused "plugin:store|get" even from the
    // local page. Application commands depend on the origin instead: "intruder" gets
    // "get_device_info" locally, while "settings" is refused it from the sign-in page.
    const Case cases[] = {
        // A window may manage windows by label but never destroy one.
        {"settings", k_local, "plugin:window|destroy", Outcome::refused},
        {"main", k_local, "plugin:window|destroy", Outcome::refused},
        {"settings", k_local, "plugin:window|close", Outcome::plugin},
        {"settings", k_local, "plugin:window|hide", Outcome::plugin},
        {"settings", k_local, "plugin:window|show", Outcome::plugin},
        {"settings", k_local, "plugin:window|set_focus", Outcome::plugin},
        {"settings", k_local, "plugin:window|create", Outcome::plugin},
        {"main", k_local, "plugin:webview|create_webview_window", Outcome::plugin},
        // Commands the manifests have but the capability does not reach.
        {"main", k_local, "plugin:dialog|ask", Outcome::refused},
        {"send", k_local, "plugin:dialog|confirm", Outcome::refused},
        {"settings", k_local, "plugin:os|hostname", Outcome::refused},
        {"receive", k_local, "plugin:fs|size", Outcome::refused},
        {"help", k_local, "plugin:shell|execute", Outcome::refused},
        {"send", k_local, "plugin:clipboard-manager|read_image", Outcome::refused},
        {"receive", k_local, "plugin:dialog|message", Outcome::plugin},
        {"settings", k_local, "plugin:os|platform", Outcome::plugin},
        {"receive", k_local, "plugin:fs|exists", Outcome::plugin},
        {"send", k_local, "plugin:clipboard-manager|read_text", Outcome::plugin},
        // The sign-in window: its own pages may call, the web origin's pages may not.
        {"auth", k_local, "plugin:store|load", Outcome::plugin},
        {"auth", k_remote, "plugin:store|load", Outcome::refused},
        {"auth", k_remote, "plugin:event|listen", Outcome::refused},
        {"auth", k_remote, "plugin:window|close", Outcome::refused},
        {"auth", k_remote, "plugin:opener|open_url", Outcome::refused},
        {"auth", k_remote, "get_device_info", Outcome::refused},
        {"auth", k_remote, "show_notification", Outcome::refused},
        {"auth", k_local, "get_device_info", Outcome::application},
        {"settings", k_remote, "get_device_info", Outcome::refused},
        // A window under a label outside the capability.
        {"intruder", k_local, "plugin:event|emit", Outcome::refused},
        {"intruder", k_local, "plugin:store|get", Outcome::refused},
        {"", k_local, "plugin:store|get", Outcome::refused},
        {"Settings", k_local, "plugin:store|get", Outcome::refused},
        {"intruder", k_local, "get_device_info", Outcome::application},
        // A key with two entries is allowed once, like any other.
        {"settings", k_local, "plugin:event|emit", Outcome::plugin},
        {"send", k_local, "plugin:fs|write_file", Outcome::plugin},
        {"receive", k_local, "plugin:fs|read_file", Outcome::plugin},
        // The one command scope.
        {"receive", k_local, "plugin:opener|open_path", Outcome::plugin, {1}},
        {"main", k_local, "plugin:opener|open_url", Outcome::plugin},
        // Names the table does not know, however close.
        {"main", k_local, "plugin:event|Emit", Outcome::refused},
        {"main", k_local, "plugin:event|emit ", Outcome::refused},
        {"main", k_local, "plugin:core:event|emit", Outcome::refused},
        {"main", k_local, "plugin:nope|x", Outcome::refused},
    };
    for (const auto& c : cases) {
        expect_case(*authority.value(), c);
    }

    // What the pages call, from each of the eight windows; never from the web origin.
    constexpr std::string_view page_calls[] = {
        "plugin:app|set_dock_visibility",
        "plugin:dialog|open",
        "plugin:dialog|save",
        "plugin:dialog|message",
        "plugin:event|emit",
        "plugin:event|emit_to",
        "plugin:event|listen",
        "plugin:event|unlisten",
        "plugin:fs|read_file",
        "plugin:fs|write_file",
        "plugin:fs|write_text_file",
        "plugin:opener|open_url",
        "plugin:path|resolve_directory",
        "plugin:path|join",
        "plugin:process|exit",
        "plugin:shell|open",
        "plugin:store|load",
        "plugin:store|get",
        "plugin:store|set",
        "plugin:store|delete",
        "plugin:store|save",
        "plugin:deep-link|get_current",
        "plugin:webview|create_webview_window",
        "plugin:window|get_all_windows",
        "plugin:window|show",
        "plugin:window|hide",
        "plugin:window|set_focus",
        "plugin:window|close",
    };
    // These names have no "plugin:" prefix, and an allowed call to them must report the
    // application kind.
    constexpr std::string_view native_commands[] = {
        "copy_to_clipboard", "read_clipboard", "show_notification", "get_device_info",
        "generate_qr_code",  "save_file",      "open_file"};
    // Eight labels, 28 page calls plus 7 native commands, and two origins make 8 * 35 * 2 = 560
    // checks. A command added to either list is thereby tested for each window and both origins.
    for (auto label : k_labels) {
        for (auto command : page_calls) {
            // No scope ids are given, so this also checks that none of the page calls carries a
            // command scope. "plugin:opener|open_path", which has scope 1, is therefore kept out
            // of the list and tested above.
            expect_case(*authority.value(), {label, k_local, command, Outcome::plugin});
            expect_case(*authority.value(), {label, k_remote, command, Outcome::refused});
        }
        for (auto command : native_commands) {
            expect_case(*authority.value(), {label, k_local, command, Outcome::application});
            expect_case(*authority.value(), {label, k_remote, command, Outcome::refused});
        }
    }
}

} // namespace

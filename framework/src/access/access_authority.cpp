/*
 * Decides whether a call from a page may run a command, and with which scopes. Creation compiles
 * the allowed and denied table data into maps from command name to entries, turning label and URL
 * patterns into wildcards and rejecting malformed rows. A check then handles commands without the
 * plugin prefix by page origin alone, looks up plugin commands in the denied map first, and
 * gathers scope ids from the allowed entries that match both page and caller.
 */
#include "framework/access_authority.hpp"

#include "wildcard.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace framework {

namespace {

constexpr std::string_view k_plugin_prefix = "plugin:";

struct Entry {
    AccessContext context;
    // Filled by compile_table for remote entries and empty for local ones; matches_page
    // dereferences it without a check and relies on that.
    std::optional<access::Wildcard> remote_url;
    std::vector<access::Wildcard> windows;
    std::vector<access::Wildcard> webviews;
    std::uint64_t scope_id; // 0: none

    bool matches_page(bool local, std::string_view page_url) const {
        if (context == AccessContext::local) {
            return local;
        }
        return !local && remote_url->matches(page_url);
    }

    bool matches_caller(std::string_view window_label, std::string_view webview_label) const {
        auto matches = [](const std::vector<access::Wildcard>& patterns, std::string_view label) {
            return std::any_of(
                patterns.begin(), patterns.end(),
                [&](const access::Wildcard& pattern) { return pattern.matches(label); });
        };
        // One matching label is enough. An entry with both lists empty matches no caller, since
        // any_of over an empty list is false.
        return matches(webviews, webview_label) || matches(windows, window_label);
    }
};

using Table = std::map<std::string, std::vector<Entry>, std::less<>>;

std::vector<access::Wildcard> compile_labels(std::span<const std::string_view> labels) {
    std::vector<access::Wildcard> patterns;
    patterns.reserve(labels.size());
    for (auto label : labels) {
        patterns.emplace_back(std::string(label));
    }
    return patterns;
}

// Stops at the first bad row, so a caller gets either a complete table or an error.
Result<Table> compile_table(std::span<const AccessCommandData> commands,
                            std::span<const CommandScopeData> scopes) {
    Table table;
    for (const auto& command : commands) {
        if (!command.key.starts_with(k_plugin_prefix)) {
            return make_error("access table key is not a plugin command: " +
                              std::string(command.key));
        }
        // Creates the row even when the command has no entries, which matters for the denied
        // table, where the key alone refuses. A repeated key adds to the same row.
        auto& entries = table[std::string(command.key)];
        for (const auto& data : command.entries) {
            // Id 0 means no scope and needs no lookup; other ids must exist in the scope list.
            auto scope_known = data.scope_id == 0 ||
                               std::any_of(scopes.begin(), scopes.end(), [&](const auto& scope) {
                                   return scope.id == data.scope_id;
                               });
            if (!scope_known) {
                return make_error("access table entry of " + std::string(command.key) +
                                  " names an unknown scope");
            }
            if (data.context == AccessContext::remote && data.remote_url.empty()) {
                return make_error("remote access table entry of " + std::string(command.key) +
                                  " has no URL pattern");
            }
            entries.push_back(Entry{
                data.context,
                data.context == AccessContext::remote
                    ? std::optional(access::Wildcard(std::string(data.remote_url)))
                    : std::nullopt,
                compile_labels(data.windows),
                compile_labels(data.webviews),
                data.scope_id,
            });
        }
    }
    return table;
}

} // namespace

struct AccessAuthority::Tables {
    Table allowed;
    Table denied;
};

AccessAuthority::AccessAuthority(std::unique_ptr<Tables> tables) : m_tables(std::move(tables)) {}

// Defined here because destroying the unique_ptr needs the complete Tables type.
AccessAuthority::~AccessAuthority() = default;

// Both tables must compile before an authority is built, so a bad row in either one yields an
// error and no object.
Result<std::unique_ptr<AccessAuthority>> AccessAuthority::create(const AccessTableData& table) {
    FRAMEWORK_TRY(allowed, compile_table(table.allowed, table.command_scopes));
    FRAMEWORK_TRY(denied, compile_table(table.denied, table.command_scopes));
    auto tables = std::make_unique<Tables>(Tables{std::move(allowed), std::move(denied)});
    return std::unique_ptr<AccessAuthority>(new AccessAuthority(std::move(tables)));
}

// The same text serves each refusal in check, so a caller cannot tell a denied command from an
// unmatched one.
std::string AccessAuthority::refusal_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

Result<AccessGrant> AccessAuthority::check(const AccessCall& request) const {
    auto local = request.page == AccessContext::local;

    // The application's own commands have no entries: they are for its own pages only.
    if (!request.command.starts_with(k_plugin_prefix)) {
        if (!local) {
            return make_error(refusal_text(request.command));
        }
        return AccessGrant{CommandKind::application, {}};
    }

    AccessGrant grant{CommandKind::plugin, {}};
    auto kept = false;
    {
        std::lock_guard lock(m_mutex);
        // The presence of the key refuses the command for all pages and windows; the patterns of
        // the denied entries are not consulted.
        if (m_tables->denied.contains(request.command)) {
            return make_error(refusal_text(request.command));
        }
        auto found = m_tables->allowed.find(request.command);
        if (found != m_tables->allowed.end()) {
            // Runs through all entries without stopping at the first match, because each may add a
            // scope. Two matches with scope ids 3 and 0 allow the call with the list holding just
            // 3.
            for (const auto& entry : found->second) {
                if (!entry.matches_page(local, request.page_url) ||
                    !entry.matches_caller(request.window_label, request.webview_label)) {
                    continue;
                }
                kept = true;
                if (entry.scope_id != 0) {
                    grant.command_scope_ids.push_back(entry.scope_id);
                }
            }
        }
    }
    // Tracked apart from the scope list, since a match on an entry without a scope allows the call
    // and leaves that list empty.
    if (!kept) {
        return make_error(refusal_text(request.command));
    }
    return grant;
}

} // namespace framework

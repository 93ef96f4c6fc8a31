/*
 * Compiles the scope records of an access table into path patterns and URL wildcards, then answers
 * checks against them. Building runs in steps: select the records for a plugin, take the texts out
 * of their JSON, and compile these into allow and deny lists. Path and URL checks refuse on a deny
 * match and otherwise need a match that admits, so an empty scope admits nothing. Paths are
 * resolved before they are matched. The folders and files admitted at run time are the only state
 * that changes, and only the file system check consults them.
 */
#include "framework/access_scopes.hpp"
#include "path_pattern.hpp"
#include "path_resolution.hpp"
#include "wildcard.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

namespace framework {

namespace {

using access::PathPattern;
using access::Wildcard;

// The shell plugin's built-in rule for `open` when the configuration gives it none.
const std::regex& shell_open_pattern() {
    // The whole target must match, and the final ".+" needs a character of its own: "tel:12"
    // passes because "\w+" gives back the "2", while "tel:1" fails. The static is compiled once,
    // on first use.
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return pattern;
}

struct ScopeItems {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// The text under `member` ("path" or "url") of every item of the given scope records.
Result<ScopeItems> items_named(std::string_view member,
                               const std::vector<const ScopeRecordData*>& records) {
    ScopeItems items;
    auto collect = [&](std::span<const std::string_view> values,
                       std::vector<std::string>& into) -> Result<void> {
        for (auto text : values) {
            // With exceptions switched off, a syntax error comes back as a discarded value, which
            // is turned into an ordinary error below.
            auto value = nlohmann::json::parse(text, nullptr, false);
            if (value.is_discarded()) {
                return make_error("scope value is not JSON: " + std::string(text));
            }
            // An item that is no object, or has no string under the member, is passed over without
            // an error. Path and URL items can therefore stand in the same record, each read by
            // its own call.
            auto found = value.is_object() ? value.find(member) : value.end();
            if (value.is_object() && found != value.end() && found->is_string()) {
                into.push_back(found->get<std::string>());
            }
        }
        return ok();
    };
    for (const auto* record : records) {
        FRAMEWORK_TRY_VOID(collect(record->allow, items.allow));
        FRAMEWORK_TRY_VOID(collect(record->deny, items.deny));
    }
    return items;
}

// The global scope of a manifest key followed by the command scopes of a key's entries.
std::vector<const ScopeRecordData*> records_for(const AccessTableData& table,
                                                std::string_view manifest_key,
                                                std::string_view command_key) {
    // These are pointers into the table's own records, so the table has to outlive the list.
    // make_scope_guard uses them up before it returns.
    std::vector<const ScopeRecordData*> records;
    for (const auto& global : table.global_scopes) {
        if (global.manifest_key == manifest_key) {
            records.push_back(&global.scope);
        }
    }
    for (const auto& command : table.allowed) {
        if (command.key != command_key) {
            continue;
        }
        for (const auto& entry : command.entries) {
            for (const auto& scope : table.command_scopes) {
                // An id of 0 means that the entry has no scope. A scope named by two entries is
                // listed twice, which repeats its patterns but changes no decision.
                if (entry.scope_id != 0 && scope.id == entry.scope_id) {
                    records.push_back(&scope.scope);
                }
            }
        }
    }
    return records;
}

// The allow and deny patterns of one concern, compiled together so that a malformed pattern in
// either list fails the whole scope.
struct PathScope {
    std::vector<PathPattern> allow;
    std::vector<PathPattern> deny;

    static Result<PathScope> compile(const ScopeItems& items, const FolderResolver& folders) {
        PathScope scope;
        auto add = [&](const std::vector<std::string>& patterns,
                       std::vector<PathPattern>& into) -> Result<void> {
            for (const auto& text : patterns) {
                FRAMEWORK_TRY(pattern, PathPattern::compile(text, folders));
                // A pattern whose folder variable has no folder adds nothing to its list, and the
                // others still compile.
                if (pattern.has_value()) {
                    into.push_back(std::move(*pattern));
                }
            }
            return ok();
        };
        FRAMEWORK_TRY_VOID(add(items.allow, scope.allow));
        FRAMEWORK_TRY_VOID(add(items.deny, scope.deny));
        return scope;
    }
};

// Unlike PathScope, building this reports no error of its own: each text becomes a wildcard as it
// stands, with no folder variables replaced.
struct UrlScope {
    std::vector<Wildcard> allow;
    std::vector<Wildcard> deny;

    explicit UrlScope(const ScopeItems& items) {
        for (const auto& pattern : items.allow) {
            allow.emplace_back(pattern);
        }
        for (const auto& pattern : items.deny) {
            deny.emplace_back(pattern);
        }
    }

    // Deny is asked first and wins over an allow match for the same URL. With no allow patterns
    // any_of gives false, so the URL is refused.
    bool admits(std::string_view url) const {
        auto matches = [&](const Wildcard& pattern) { return pattern.matches(url); };
        return std::none_of(deny.begin(), deny.end(), matches) &&
               std::any_of(allow.begin(), allow.end(), matches);
    }
};

// Gives false for an empty list, so an empty deny list refuses nothing and an empty allow list
// admits nothing.
bool any_matches(const std::vector<PathPattern>& patterns, const access::PathComponents& path) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const PathPattern& pattern) { return pattern.matches(path); });
}

std::optional<std::filesystem::path> resolve(std::string_view path) {
    return access::resolve_path(path);
}

// The compiled scopes are const and read without a lock, so concurrent checks don't disturb each
// other. Only the admitted list needs the mutex.
class TableScopeGuard final : public ScopeGuard {
  public:
    TableScopeGuard(PathScope fs, PathScope open_path, UrlScope open_url, UrlScope http)
        : m_fs(std::move(fs)), m_open_path(std::move(open_path)), m_open_url(std::move(open_url)),
          m_http(std::move(http)) {}

    // Returns the resolved path, not the text passed in, so that the caller can work on the very
    // path that was judged. The error, by contrast, quotes the path as it was given.
    Result<std::filesystem::path> check_fs_path(std::string_view path) const override {
        auto refused = make_error("forbidden path: " + std::string(path));
        auto resolved = resolve(path);
        if (!resolved.has_value()) {
            return refused;
        }
        auto components = access::path_components(resolved->native());
        // This has to come before both ways of admitting a path, so that a deny pattern also holds
        // against a path admitted at run time.
        if (any_matches(m_fs.deny, components)) {
            return refused;
        }
        if (any_matches(m_fs.allow, components)) {
            return std::move(*resolved);
        }
        // Taken only when the fixed scopes have not settled the answer, which keeps the common
        // case free of locking.
        std::lock_guard lock(m_admitted_mutex);
        if (any_matches(m_admitted, components)) {
            return std::move(*resolved);
        }
        return refused;
    }

    void admit_fs_path(const std::filesystem::path& path, bool recursive) override {
        // Resolving touches the file system, so it is done before the lock is taken. A path that
        // cannot be resolved admits nothing, and the caller is not told.
        auto resolved = resolve(path.native());
        if (!resolved.has_value()) {
            return;
        }
        auto patterns = PathPattern::for_admitted(*resolved, recursive);
        std::lock_guard lock(m_admitted_mutex);
        m_admitted.insert(m_admitted.end(), std::make_move_iterator(patterns.begin()),
                          std::make_move_iterator(patterns.end()));
    }

    Result<void> check_open_url(std::string_view url) const override {
        if (m_open_url.admits(url)) {
            return ok();
        }
        return make_error("Not allowed to open url " + std::string(url));
    }

    Result<void> check_open_path(std::string_view path) const override {
        // Judged by the opener's own path scope alone: neither the file system scope nor a path
        // admitted at run time counts here. Only the verdict is returned, not the resolved path.
        auto resolved = resolve(path);
        if (resolved.has_value()) {
            auto components = access::path_components(resolved->native());
            if (!any_matches(m_open_path.deny, components) &&
                any_matches(m_open_path.allow, components)) {
                return ok();
            }
        }
        return make_error("Not allowed to open path " + std::string(path));
    }

    Result<void> check_http_url(std::string_view url) const override {
        if (m_http.admits(url)) {
            return ok();
        }
        return make_error("url not allowed on the configured scope: " + std::string(url));
    }

    Result<void> check_shell_open(std::string_view target) const override {
        // Depends on the built-in rule alone; nothing in the access table widens or narrows it.
        if (std::regex_match(target.begin(), target.end(), shell_open_pattern())) {
            return ok();
        }
        return make_error("Not allowed to open target " + std::string(target));
    }

  private:
    const PathScope m_fs;
    const PathScope m_open_path;
    const UrlScope m_open_url;
    const UrlScope m_http;
    // Mutable because check_fs_path is const but still has to lock it.
    mutable std::mutex m_admitted_mutex;
    // Guarded by m_admitted_mutex. It only grows, so what was admitted holds for the guard's
    // lifetime, and admitting the same path again adds a duplicate pattern.
    std::vector<PathPattern> m_admitted;
};

} // namespace

Result<std::unique_ptr<ScopeGuard>> make_scope_guard(const AccessTableData& table,
                                                     const FolderResolver& folders) {
    auto fs_items = items_named("path", records_for(table, "fs", ""));
    auto open_path_items =
        items_named("path", records_for(table, "opener", "plugin:opener|open_path"));
    auto open_url_items =
        items_named("url", records_for(table, "opener", "plugin:opener|open_url"));
    auto http_items = items_named("url", records_for(table, "http", "plugin:http|fetch"));
    // Unwrapping a failed result further down would be invalid, so all four are tested first. If
    // several failed, the first in this order is reported.
    for (const auto* items : {&fs_items, &open_path_items, &open_url_items, &http_items}) {
        if (!items->has_value()) {
            return items->error();
        }
    }
    FRAMEWORK_TRY(fs_scope, PathScope::compile(fs_items.value(), folders));
    FRAMEWORK_TRY(open_path_scope, PathScope::compile(open_path_items.value(), folders));
    return std::unique_ptr<ScopeGuard>(std::make_unique<TableScopeGuard>(
        std::move(fs_scope), std::move(open_path_scope), UrlScope(open_url_items.value()),
        UrlScope(http_items.value())));
}

} // namespace framework

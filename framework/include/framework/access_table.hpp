#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace framework {

// The resolved access table as the build emits it: constant data, no constructors, so a
// generated source can hold it in read-only memory. The authority builds its run-time
// form from this once at start-up.

enum class AccessContext : std::uint8_t { local, remote };

struct AccessEntryData {
    AccessContext context;
    std::string_view remote_url; // the URL pattern of a remote entry; empty for local ones
    std::span<const std::string_view> windows;  // glob patterns over window labels
    std::span<const std::string_view> webviews; // glob patterns over webview labels
    std::uint64_t scope_id;                     // a key of `command_scopes`; 0 for none
};

struct AccessCommandData {
    std::string_view key; // "plugin:<plugin>|<command>"
    std::span<const AccessEntryData> entries;
};

// Each value is one scope item as JSON text, e.g. {"path":"$HOME/**"}.
struct ScopeRecordData {
    std::span<const std::string_view> allow;
    std::span<const std::string_view> deny;
};

struct CommandScopeData {
    std::uint64_t id;
    ScopeRecordData scope;
};

struct GlobalScopeData {
    std::string_view manifest_key; // "fs", "opener", ...
    ScopeRecordData scope;
};

struct AccessTableData {
    std::span<const AccessCommandData> allowed; // keys in byte order
    std::span<const AccessCommandData> denied;  // keys in byte order
    std::span<const CommandScopeData> command_scopes;
    std::span<const GlobalScopeData> global_scopes;
    bool application_commands;
};

} // namespace framework

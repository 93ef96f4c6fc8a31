#pragma once

#include "framework/access_table.hpp"
#include "framework/result.hpp"
#include "framework/scope_guard.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace framework {

// The folder behind a base-folder variable of a path pattern ("$HOME", "$DOWNLOAD",
// "$APPDATA", ...) as the platform's path service gives it, or nothing when the platform
// has none; a pattern whose variable has no folder admits nothing.
using FolderResolver =
    std::function<std::optional<std::filesystem::path>(std::string_view variable)>;

// The scopes of the resolved table as the plugins apply them:
// - file system: the global "fs" scope plus the paths admitted at run time;
// - opener: "url" items of the global "opener" scope and of the `open_url` entries'
//   command scopes for URLs, "path" items of the `open_path` entries' scopes for paths;
// - http: "url" items of the global "http" scope and of the `fetch` entries' scopes;
// - shell: its built-in pattern.
// Fails for a scope value that is not JSON or a path pattern that is not absolute,
// which only a faulty build can produce.
Result<std::unique_ptr<ScopeGuard>> make_scope_guard(const AccessTableData& table,
                                                     const FolderResolver& folders);

} // namespace framework

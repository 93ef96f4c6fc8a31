#pragma once

#include "framework/result.hpp"

#include <filesystem>
#include <string_view>

namespace framework {

// The path and URL scopes of the access table, as the plugins apply them. Every
// refusal is an Error whose text is the one the page receives.
class ScopeGuard {
  public:
    virtual ~ScopeGuard() = default;

    // The file-system scope: `path` normalised (and, when it exists, with symbolic links
    // resolved) if the scope allows it, else "forbidden path: <path>". Act on the returned
    // path: it is the one the scope judged, wherever the links of `path` lead.
    virtual Result<std::filesystem::path> check_fs_path(std::string_view path) const = 0;
    // Paths the user picked in a dialog stay allowed until the process exits.
    virtual void admit_fs_path(const std::filesystem::path& path, bool recursive) = 0;

    virtual Result<void> check_open_url(std::string_view url) const = 0;      // opener
    virtual Result<void> check_open_path(std::string_view path) const = 0;    // opener
    virtual Result<void> check_http_url(std::string_view url) const = 0;      // http
    virtual Result<void> check_shell_open(std::string_view target) const = 0; // shell
};

} // namespace framework

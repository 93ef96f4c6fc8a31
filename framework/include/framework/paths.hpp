#pragma once

#include "framework/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// The base folders pages and plugins name. The numbers are the wire values the page-side
// API sends ("plugin:path|resolve_directory" with `directory`).
enum class BaseDirectory {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};

std::optional<BaseDirectory> base_directory_from_number(long long value);
// "$DOWNLOAD", "$APPDATA", ... as scope patterns name them.
std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable);

// The folder behind a base directory on this desktop (XDG base and user folders, the
// application's folders named by `identifier`). Reads the environment and the user-dirs
// file each time, so a test session's folders are honoured.
Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                     std::string_view identifier);

// Lexical normalisation as the path service does it: "." and ".." resolved, repeated
// separators joined, no trailing separator (except the root); "" stays "".
std::string normalize_path(std::string_view path);

} // namespace framework

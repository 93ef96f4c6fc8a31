#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// The value of `key` in a file of shell-style assignments, one a line, values bare or in
// single or double quotes, as os-release and user-dirs.dirs are written; nullopt when
// the key is absent.
std::optional<std::string> shell_assignment(std::string_view content, std::string_view key);

// The whole content of a small text file; nullopt when it cannot be opened.
std::optional<std::string> read_small_file(const std::filesystem::path& file);

} // namespace framework

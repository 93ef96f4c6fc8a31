#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace framework::access {

// "." and repeated separators dropped, ".." taken back one folder (never above "/"),
// no trailing separator. Only absolute paths have a normal form here: a relative path
// (or one holding a NUL byte) gives nothing.
std::optional<std::filesystem::path> normalise_lexically(std::string_view path);

// Follows every symbolic link along a normalised absolute path the way the kernel
// would, link chains and dangling links included, so the result names the file that
// an operation on `path` would reach. Components that do not exist are kept as they
// are. Gives nothing for a link loop or a link that cannot be read.
std::optional<std::filesystem::path> resolve_links(const std::filesystem::path& path);

} // namespace framework::access

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace framework::access {

// Follows every symbolic link along an absolute path the way the kernel
// would, link chains and dangling links included, so the result names the file that
// an operation on `path` would reach. Components that do not exist are kept as they
// are. Gives nothing for a link loop or a link that cannot be read.
std::optional<std::filesystem::path> resolve_links(const std::filesystem::path& path);

// An absolute path as an operation on it would reach it: links and ".." taken in the
// kernel's order, so "<folder>/link/../x" is judged where the link leads and not as
// "<folder>/x". Gives nothing for a relative path, a NUL byte, a loop or an unreadable link.
std::optional<std::filesystem::path> resolve_path(std::string_view path);

} // namespace framework::access

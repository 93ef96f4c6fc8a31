/*
 * Resolves a path by walking its components from a queue and building the result from the root. A
 * link's target is put back at the front of the queue, so links inside targets are handled by the
 * same loop. Missing components are kept, which lets a file that is yet to be created be judged by
 * where it would land.
 */
#include "path_resolution.hpp"

#include <deque>
#include <string>
#include <system_error>

namespace framework::access {

namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int k_max_link_hops = 40;

std::deque<std::string> components_of(std::string_view path) {
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

} // namespace

std::optional<fs::path> resolve_path(std::string_view path) {
    // C interfaces end a string at a NUL, so a path holding one could be judged as one name and
    // opened as another.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return resolve_links(fs::path(path));
}

std::optional<fs::path> resolve_links(const fs::path& path) {
    auto pending = components_of(path.native());
    fs::path resolved("/");
    int hops = 0;
    while (!pending.empty()) {
        auto component = std::move(pending.front());
        pending.pop_front();
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            // The parent of "/" is "/" itself, so surplus ".." components stay at the root.
            resolved = resolved.parent_path();
            continue;
        }
        auto next = resolved / component;
        std::error_code error;
        auto status = fs::symlink_status(next, error);
        if (error || !fs::is_symlink(status)) {
            // Not there (or not a link): nothing below it can be a link either, but the
            // loop stays simple by asking again, which costs one failed stat.
            resolved = std::move(next);
            continue;
        }
        // A loop such as a -> b -> a never empties the queue; the 41st link ends it.
        if (++hops > k_max_link_hops) {
            return std::nullopt;
        }
        auto target = fs::read_symlink(next, error);
        if (error) {
            return std::nullopt;
        }
        auto target_components = components_of(target.native());
        // For "/a/link/x" with link -> "../b", the queue becomes "..", "b", "x" while resolved is
        // still "/a", giving "/b/x".
        pending.insert(pending.begin(), target_components.begin(), target_components.end());
        if (target.is_absolute()) {
            resolved = "/";
        }
    }
    return resolved;
}

} // namespace framework::access

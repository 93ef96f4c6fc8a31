/*
 * Turns scope patterns into lists of typed components and tests resolved paths against them one
 * component at a time. Patterns and paths are split by the same function, so a doubled or trailing
 * separator changes nothing on either side. Matching is a recursive walk that succeeds only when
 * pattern and path run out together. The comparison is textual and never asks the file system, so
 * links and ".." have to be gone from a path before it is split.
 */
#include "path_pattern.hpp"

#include "path_resolution.hpp"
#include "wildcard.hpp"

#include <algorithm>

namespace framework::access {

namespace {

bool hidden(const std::string& component) {
    return component.starts_with('.');
}

} // namespace

// Empty pieces are dropped: "/a//b/" gives "a" and "b", while "/" gives no components.
PathComponents path_components(std::string_view path) {
    PathComponents components;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

Result<std::optional<PathPattern>> PathPattern::compile(std::string_view pattern,
                                                        const FolderResolver& folders) {
    PathPattern compiled;
    std::string_view rest = pattern;
    if (pattern.starts_with('$')) {
        auto variable = pattern.substr(0, pattern.find('/'));
        auto folder = folders(variable);
        if (!folder.has_value()) {
            return std::optional<PathPattern>{};
        }
        // Tested paths have their links resolved, so the base folder must be resolved as well;
        // otherwise a folder reached through a link would match nothing.
        auto resolved = resolve_path(folder->native());
        if (!resolved.has_value()) {
            return make_error("base folder of " + std::string(variable) +
                              " is not an absolute path");
        }
        // Literal even when the folder's own name holds a "*" or begins with ".", so
        // "/home/u/.app" as a base still matches.
        for (auto& component : path_components(resolved->native())) {
            compiled.m_components.push_back({Kind::literal, std::move(component)});
        }
        rest = pattern.substr(variable.size());
    } else if (!pattern.starts_with('/')) {
        return make_error("path pattern is neither absolute nor based on a folder variable: " +
                          std::string(pattern));
    }
    for (auto& component : path_components(rest)) {
        if (component == "." || component == "..") {
            return make_error("path pattern holds \".\" or \"..\": " + std::string(pattern));
        }
        // Only a whole component "**" spans folders; "a**" is an ordinary glob within one
        // component.
        auto kind = component == "**"                          ? Kind::any_depth
                    : component.find('*') != std::string::npos ? Kind::glob
                                                               : Kind::literal;
        compiled.m_components.push_back({kind, std::move(component)});
    }
    return std::optional<PathPattern>(std::move(compiled));
}

std::vector<PathPattern> PathPattern::for_admitted(const std::filesystem::path& resolved,
                                                   bool recursive) {
    PathPattern exact;
    for (auto& component : path_components(resolved.native())) {
        exact.m_components.push_back({Kind::literal, std::move(component)});
    }
    std::vector<PathPattern> patterns{exact};
    if (recursive) {
        exact.m_components.push_back({Kind::any_depth, "**"});
        patterns.push_back(std::move(exact));
    }
    return patterns;
}

bool PathPattern::matches(const PathComponents& path) const {
    return matches_from(0, path, 0);
}

bool PathPattern::matches_from(std::size_t pattern_at, const PathComponents& path,
                               std::size_t path_at) const {
    if (pattern_at == m_components.size()) {
        return path_at == path.size();
    }
    const auto& component = m_components[pattern_at];
    if (component.kind == Kind::any_depth) {
        if (pattern_at + 1 == m_components.size()) {
            return path_at < path.size() &&
                   std::none_of(path.begin() + static_cast<std::ptrdiff_t>(path_at), path.end(),
                                hidden);
        }
        for (auto at = path_at; at <= path.size(); ++at) {
            if (matches_from(pattern_at + 1, path, at)) {
                return true;
            }
            if (at < path.size() && hidden(path[at])) {
                return false;
            }
        }
        return false;
    }
    if (path_at == path.size()) {
        return false;
    }
    auto component_matches = component.kind == Kind::literal
                                 ? component.text == path[path_at]
                                 : wildcard_matches(component.text, path[path_at]);
    return component_matches && matches_from(pattern_at + 1, path, path_at + 1);
}

} // namespace framework::access

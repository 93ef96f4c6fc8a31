#pragma once

#include "framework/access_scopes.hpp"
#include "framework/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::access {

using PathComponents = std::vector<std::string>;

// The components of an absolute path, split once so that many patterns can test them.
PathComponents path_components(std::string_view path);

// A glob over absolute paths, component by component: "*" matches within one
// component, "**" matches whole components, and neither matches a component that
// begins with ".". A trailing "**" stands for everything below its folder, not the
// folder itself (scopes that admit the folder name it separately). A leading base
// variable is replaced by its folder, taken literally, links resolved.
class PathPattern {
  public:
    // Gives nothing when the pattern's variable has no folder. Fails for a pattern that
    // neither begins with a variable nor is absolute, or that holds "." or "..".
    static Result<std::optional<PathPattern>> compile(std::string_view pattern,
                                                      const FolderResolver& folders);
    // A folder picked by the user: the folder itself and, when recursive, everything below.
    static std::vector<PathPattern> for_admitted(const std::filesystem::path& resolved,
                                                 bool recursive);

    // `path` must be normalised and have its links resolved.
    bool matches(const PathComponents& path) const;

  private:
    enum class Kind { literal, glob, any_depth };
    struct Component {
        Kind kind;
        std::string text;
    };

    bool matches_from(std::size_t pattern_at, const PathComponents& path,
                      std::size_t path_at) const;

    std::vector<Component> m_components;
};

} // namespace framework::access

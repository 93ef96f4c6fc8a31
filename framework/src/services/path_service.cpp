/*
 * Answers the path commands a page can call, working on '/'-separated text. Each handler checks
 * its arguments first and rejects the call with a message, or resolves it with a string or flag.
 * `resolve_directory` looks up a base folder and `resolve` reads the current directory; the other
 * commands work on the text alone, so the paths they are given need not exist. Most results pass
 * through `normalize_path`, which also settles repeated and trailing slashes.
 */
#include "core/app_core.hpp"
#include "framework/paths.hpp"
#include "services/command_table.hpp"
#include "services/window_services.hpp"

#include <filesystem>

namespace framework {

namespace {

// One entry that is not a string fails the whole list, with the same message as a missing key. An
// empty array is valid and gives an empty list. The `contains` test has to come before the lookup,
// because `[]` on a const JSON object requires the key to exist.
Result<std::vector<std::string>> string_list(const Invocation& call, std::string_view key) {
    if (!call.args.is_object() || !call.args.contains(key) || !call.args[key].is_array()) {
        return make_error("invalid args `" + std::string(key) + "` for command `" + call.command +
                          "`: expected a list of strings");
    }
    std::vector<std::string> items;
    for (const auto& item : call.args[key]) {
        if (!item.is_string()) {
            return make_error("invalid args `" + std::string(key) + "` for command `" +
                              call.command + "`: expected a list of strings");
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

// Empty parts are skipped so they add no separator. A later part that starts with '/' does not
// restart the path: {"a", "/b"} becomes "a//b" and then "a/b". With no parts left the result is
// empty, not ".".
std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return normalize_path(joined);
}

// The last component, after trailing separators are dropped.
std::string last_component(std::string_view path) {
    auto normalized = normalize_path(path);
    auto slash = normalized.rfind('/');
    // "a/b/" gives "b" and a bare "a" gives "a". The root gives an empty string, since nothing
    // follows its slash.
    return slash == std::string::npos ? normalized : normalized.substr(slash + 1);
}

class PathService final : public TableService {
  public:
    explicit PathService(AppCore& core) : TableService("path", core.runtime()), m_core(core) {
        add("resolve_directory", [this](Invocation&& call) {
            auto number = integer_arg(call, "directory");
            if (!number.has_value()) {
                return call.reject(number.error().message);
            }
            // The number comes from the page, so it is range-checked here before it becomes an
            // enum value.
            auto directory = base_directory_from_number(number.value());
            if (!directory) {
                return call.reject("unknown base directory: " + std::to_string(number.value()));
            }
            auto base = resolve_base_directory(*directory, m_core.config().identifier);
            if (!base.has_value()) {
                return call.reject(base.error().message);
            }
            auto path = base.value().string();
            // Without a `path`, or with an empty one, the base folder is returned exactly as
            // resolved, not normalized. A leading '/' in `path` still lands below the base:
            // "/home/u" and "/a" give "/home/u/a".
            if (auto rest = optional_string_arg(call, "path"); rest && !rest->empty()) {
                path = join_paths({path, *rest});
            }
            call.resolve(path);
        });
        add("join", [](Invocation&& call) {
            auto paths = string_list(call, "paths");
            if (!paths.has_value()) {
                return call.reject(paths.error().message);
            }
            call.resolve(join_paths(paths.value()));
        });
        add("resolve", [](Invocation&& call) {
            auto paths = string_list(call, "paths");
            if (!paths.has_value()) {
                return call.reject(paths.error().message);
            }
            std::string resolved = std::filesystem::current_path().string();
            // An absolute part discards everything gathered before it, unlike in `join`: from
            // "/w", {"a", "/b", "c"} goes "/w/a", "/b", "/b/c". An empty list yields the current
            // directory.
            for (const auto& part : paths.value()) {
                resolved = part.starts_with('/') ? part : resolved + "/" + part;
            }
            call.resolve(normalize_path(resolved));
        });
        with_path("normalize", [](const std::string& path) -> Result<nlohmann::json> {
            return nlohmann::json(normalize_path(path));
        });
        with_path("dirname", [](const std::string& path) -> Result<nlohmann::json> {
            auto normalized = normalize_path(path);
            auto slash = normalized.rfind('/');
            // The root and a single relative name such as "a" have no parent to give.
            if (normalized == "/" || slash == std::string::npos) {
                return make_error("Path does not have a parent");
            }
            // For "/a" the only slash is the root itself, so cutting at it would leave an empty
            // string; "/" is returned instead. "/a/b/" gives "/a".
            return nlohmann::json(slash == 0 ? "/" : normalized.substr(0, slash));
        });
        add("basename", [](Invocation&& call) {
            auto path = string_arg(call, "path");
            if (!path.has_value()) {
                return call.reject(path.error().message);
            }
            auto name = last_component(path.value());
            if (name.empty() || name == "/" || name == "." || name == "..") {
                return call.reject("Couldn't get the basename");
            }
            // The suffix is compared as plain text, so the dot goes only if the caller includes
            // it: "a.txt" with ".txt" gives "a", with "txt" it gives "a.". A name equal to the
            // suffix is kept whole, so the answer is never empty.
            if (auto ext = optional_string_arg(call, "ext");
                ext && name.size() > ext->size() && name.ends_with(*ext)) {
                name.resize(name.size() - ext->size());
            }
            call.resolve(name);
        });
        with_path("extname", [](const std::string& path) -> Result<nlohmann::json> {
            auto name = last_component(path);
            auto dot = name.rfind('.');
            // A leading dot marks a hidden file, not an extension, so ".bashrc" has none; neither
            // has "a.". Only the last dot counts: "a.tar.gz" gives "gz".
            if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
                return make_error("Couldn't get the extension of the file");
            }
            return nlohmann::json(name.substr(dot + 1));
        });
        with_path("is_absolute", [](const std::string& path) -> Result<nlohmann::json> {
            return nlohmann::json(path.starts_with('/'));
        });
    }

  private:
    // Registers a command that takes a single string argument, `path`. The command sees only a
    // valid string and returns its result or error, leaving the reply to `answer`.
    void with_path(std::string name,
                   std::function<Result<nlohmann::json>(const std::string&)> command) {
        add(std::move(name), [command = std::move(command)](Invocation&& call) {
            auto path = string_arg(call, "path");
            if (!path.has_value()) {
                return call.reject(path.error().message);
            }
            answer(call, command(path.value()));
        });
    }

    AppCore& m_core;
};

} // namespace

std::unique_ptr<Plugin> make_path_service(AppCore& core) {
    return std::make_unique<PathService>(core);
}

} // namespace framework

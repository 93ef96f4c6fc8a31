/*
 * Maps base directories to folders on Linux and tidies path text. Folders come from the
 * environment first, then from the user's configuration or the home folder, and are looked up anew
 * on each call, so a changed variable takes effect at once. `resolve_base_directory` picks one of
 * the helpers for a directory; a helper that cannot find its folder returns an error, which is
 * handed up to the caller. Nothing here creates a folder or checks that the result exists.
 */
#include "framework/paths.hpp"

#include "services/shell_assignments.hpp"

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace framework {

namespace {

// A variable that is set but empty counts as unset, so callers may read the first character of a
// returned value without a check.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// HOME when it is set and not empty, else what the user database records.
Result<std::filesystem::path> home() {
    if (auto value = env("HOME")) {
        return std::filesystem::path(*value);
    }
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` returns -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not reported as a failure: the call returns 0 and leaves `found`
    // null, so both are tested. `pw_dir` points into `buffer`, which is why the path is copied out
    // before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return make_error("unknown path: the home folder is not set");
    }
    return std::filesystem::path(found->pw_dir);
}

// A relative value is ignored, as the XDG base directory rules ask, and the fallback below the
// home folder is used. The home folder is looked up only then, so an absolute variable works even
// when no home is known.
Result<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
    if (auto value = env(variable); value && value->front() == '/') {
        return std::filesystem::path(*value);
    }
    auto base = home();
    if (!base.has_value()) {
        return base;
    }
    return base.value() / fallback;
}

// One entry of "$XDG_CONFIG_HOME/user-dirs.dirs" as xdg-user-dirs writes it:
// "$HOME/<folder>" or an absolute path. Any other form is not one the tools write, so it
// is not trusted and "$HOME/<fallback>" is used instead.
Result<std::filesystem::path> user_dir(std::string_view key, const char* fallback) {
    // The home folder is required even if the entry turns out to be absolute, since the other two
    // outcomes are built on it.
    auto base = home();
    if (!base.has_value()) {
        return base;
    }
    const std::filesystem::path& home_folder = base.value();
    auto config = xdg_base("XDG_CONFIG_HOME", ".config");
    // A missing configuration folder, file or key is no error; each ends at the fallback folder.
    const auto content =
        config.has_value() ? read_small_file(config.value() / "user-dirs.dirs") : std::nullopt;
    const auto value = content ? shell_assignment(*content, key) : std::nullopt;
    if (value) {
        const std::string_view home_prefix = "$HOME";
        // The prefix must end the value or be followed by '/', so "$HOMER/x" is not read as a
        // folder below home.
        if (value->starts_with(home_prefix) &&
            (value->size() == home_prefix.size() || (*value)[home_prefix.size()] == '/')) {
            // The leading '/' has to go, because appending an absolute path with `/` would replace
            // the home folder. "$HOME/Music" leaves "/Music", then "Music", and ends as
            // "<home>/Music"; "$HOME" and "$HOME/" leave nothing and mean the home folder itself.
            const std::filesystem::path below_home =
                std::filesystem::path(value->substr(home_prefix.size())).relative_path();
            return below_home.empty() ? home_folder : home_folder / below_home;
        }
        if (value->starts_with('/')) {
            return std::filesystem::path(*value);
        }
    }
    return home_folder / fallback;
}

// Takes the base as a result so that a failed lookup can be passed straight in and comes out
// unchanged. An empty identifier is refused, as it would otherwise name the base folder that all
// applications share.
Result<std::filesystem::path> app_dir(Result<std::filesystem::path> base,
                                      std::string_view identifier) {
    if (!base.has_value()) {
        return base;
    }
    if (identifier.empty()) {
        return make_error("unknown path: the application identifier is not set");
    }
    return base.value() / std::string(identifier);
}

Result<std::filesystem::path> executable_dir() {
    std::error_code error;
    // The link names the running executable, so the answer does not depend on the current
    // directory or on how the program was started. The overload with an error code reports failure
    // without throwing.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return make_error("unknown path: " + error.message());
    }
    return path.parent_path();
}

} // namespace

// The bounds hold only while `Audio` is the lowest enumerator and `Template` the highest; one
// added outside them would be refused here. The comparison is done in `long long`, so a huge
// number is not cut down to a valid one first.
std::optional<BaseDirectory> base_directory_from_number(long long value) {
    if (value < static_cast<long long>(BaseDirectory::Audio) ||
        value > static_cast<long long>(BaseDirectory::Template)) {
        return std::nullopt;
    }
    return static_cast<BaseDirectory>(value);
}

std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable) {
    // Keep the count in step with the entries. Too many fail to compile, but too few leave
    // trailing pairs with an empty name, which an empty `variable` would then match.
    static constexpr std::array<std::pair<std::string_view, BaseDirectory>, 23> names{{
        {"$AUDIO", BaseDirectory::Audio},
        {"$CACHE", BaseDirectory::Cache},
        {"$CONFIG", BaseDirectory::Config},
        {"$DATA", BaseDirectory::Data},
        {"$LOCALDATA", BaseDirectory::LocalData},
        {"$DOCUMENT", BaseDirectory::Document},
        {"$DOWNLOAD", BaseDirectory::Download},
        {"$PICTURE", BaseDirectory::Picture},
        {"$PUBLIC", BaseDirectory::Public},
        {"$VIDEO", BaseDirectory::Video},
        {"$RESOURCE", BaseDirectory::Resource},
        {"$TEMP", BaseDirectory::Temp},
        {"$APPCONFIG", BaseDirectory::AppConfig},
        {"$APPDATA", BaseDirectory::AppData},
        {"$APPLOCALDATA", BaseDirectory::AppLocalData},
        {"$APPCACHE", BaseDirectory::AppCache},
        {"$APPLOG", BaseDirectory::AppLog},
        {"$DESKTOP", BaseDirectory::Desktop},
        {"$EXE", BaseDirectory::Executable},
        {"$FONT", BaseDirectory::Font},
        {"$HOME", BaseDirectory::Home},
        {"$RUNTIME", BaseDirectory::Runtime},
        {"$TEMPLATE", BaseDirectory::Template},
    }};
    for (const auto& [name, directory] : names) {
        // The match is exact, including the '$' and the upper case.
        if (name == variable) {
            return directory;
        }
    }
    return std::nullopt;
}

Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                     std::string_view identifier) {
    switch (directory) {
    case BaseDirectory::Audio:
        return user_dir("XDG_MUSIC_DIR", "Music");
    case BaseDirectory::Cache:
        return xdg_base("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
        return xdg_base("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    // Local data has no folder of its own here and shares the data folder, as `AppLocalData` does
    // with `AppData` below.
    case BaseDirectory::LocalData:
        return xdg_base("XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document:
        return user_dir("XDG_DOCUMENTS_DIR", "Documents");
    case BaseDirectory::Download:
        return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
    case BaseDirectory::Picture:
        return user_dir("XDG_PICTURES_DIR", "Pictures");
    case BaseDirectory::Public:
        return user_dir("XDG_PUBLICSHARE_DIR", "Public");
    case BaseDirectory::Video:
        return user_dir("XDG_VIDEOS_DIR", "Videos");
    case BaseDirectory::Resource:
    case BaseDirectory::Executable:
        return executable_dir();
    case BaseDirectory::Temp:
        return std::filesystem::path(env("TMPDIR").value_or("/tmp"));
    case BaseDirectory::AppConfig:
        return app_dir(xdg_base("XDG_CONFIG_HOME", ".config"), identifier);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
        return app_dir(xdg_base("XDG_DATA_HOME", ".local/share"), identifier);
    case BaseDirectory::AppCache:
        return app_dir(xdg_base("XDG_CACHE_HOME", ".cache"), identifier);
    // Logs live in a "logs" folder inside the application's data folder, so a missing identifier
    // fails here too.
    case BaseDirectory::AppLog: {
        auto data = app_dir(xdg_base("XDG_DATA_HOME", ".local/share"), identifier);
        if (!data.has_value()) {
            return data;
        }
        return data.value() / "logs";
    }
    case BaseDirectory::Desktop:
        return user_dir("XDG_DESKTOP_DIR", "Desktop");
    case BaseDirectory::Font: {
        auto data = xdg_base("XDG_DATA_HOME", ".local/share");
        if (!data.has_value()) {
            return data;
        }
        return data.value() / "fonts";
    }
    case BaseDirectory::Home:
        return home();
    // The runtime folder has no fallback: without the variable the lookup fails.
    case BaseDirectory::Runtime:
        if (auto value = env("XDG_RUNTIME_DIR")) {
            return std::filesystem::path(*value);
        }
        return make_error("unknown path: the runtime folder is not set");
    case BaseDirectory::Template:
        return user_dir("XDG_TEMPLATES_DIR", "Templates");
    }
    // Reached only by a value that matches none of the cases, such as one cast from a stray
    // number.
    return make_error("unknown path");
}

// Works on the text alone, so symbolic links are not followed and ".." simply removes the name
// before it: "a/./b//../c/" becomes "a/c". An empty path stays empty, while a path that cancels
// out, such as "a/..", becomes ".".
std::string normalize_path(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // `<=` permits one more pass when the path ends in '/'. That pass finds an empty part, which
    // is dropped, and `start` then moves past the end and stops the loop.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        auto part = path.substr(start, end - start);
        if (part == "..") {
            // Only a real name can be cancelled. A relative path keeps its leading "..", so
            // "../../a" is unchanged, while at the root there is nothing above to go to and
            // "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    if (out.empty()) {
        return ".";
    }
    return out;
}

} // namespace framework

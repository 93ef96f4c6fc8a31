#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/shell_assignments.hpp"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace framework::platform::gtk {

namespace {

constexpr const char* unknown_path_text = "unknown path";

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// HOME when it is set and not empty, else what the user database records.
std::optional<std::filesystem::path> home_folder() {
    if (auto home = non_empty_env("HOME")) {
        return std::filesystem::path(*home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

// The entry that xdg-user-dirs writes: "$HOME/<folder>" or an absolute path. Any other
// form is not one the tools write, so it is not trusted.
std::optional<std::filesystem::path> configured_downloads(const std::filesystem::path& home) {
    const std::filesystem::path config =
        non_empty_env("XDG_CONFIG_HOME").value_or((home / ".config").string());
    const auto content = read_small_file(config / "user-dirs.dirs");
    const auto value = content ? shell_assignment(*content, "XDG_DOWNLOAD_DIR") : std::nullopt;
    if (!value) {
        return std::nullopt;
    }
    const std::string_view home_prefix = "$HOME";
    if (value->starts_with(home_prefix) &&
        (value->size() == home_prefix.size() || (*value)[home_prefix.size()] == '/')) {
        const std::filesystem::path below_home =
            std::filesystem::path(value->substr(home_prefix.size())).relative_path();
        return below_home.empty() ? home : home / below_home;
    }
    if (value->starts_with('/')) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

class XdgUserFolders final : public UserFolders {
  public:
    Result<std::filesystem::path> downloads() override {
        const auto home = home_folder();
        if (!home) {
            return Error{unknown_path_text};
        }
        if (auto configured = configured_downloads(*home)) {
            return *configured;
        }
        return *home / "Downloads";
    }
};

} // namespace

std::shared_ptr<UserFolders> make_user_folders() {
    return std::make_shared<XdgUserFolders>();
}

} // namespace framework::platform::gtk

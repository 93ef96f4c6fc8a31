/*
 * Answers questions about the Linux host: its name from the system, a fixed platform string, and
 * the version from a list of release files. The caller supplies those paths in order of
 * preference, and nothing is cached, so each call reads afresh.
 */
#include "platform/gtk/desktop_services.hpp"
#include "services/shell_assignments.hpp"

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace framework::platform::gtk {

namespace {

class LinuxHostInfo final : public HostInfo {
  public:
    explicit LinuxHostInfo(std::vector<std::filesystem::path> os_release_files)
        : m_os_release_files(std::move(os_release_files)) {}

    std::optional<std::string> host_name() override {
        char buffer[HOST_NAME_MAX + 1] = {};
        // The size passed leaves out the last byte of the zeroed buffer, so the text stays
        // terminated even when the name fills all the room given.
        if (gethostname(buffer, sizeof buffer - 1) != 0) {
            return std::nullopt;
        }
        return std::string(buffer);
    }

    std::string platform() override { return "linux"; }

    // The distribution's own version record; the first file that exists is the one the
    // system uses, even when it lacks the field.
    std::optional<std::string> os_version() override {
        for (const auto& file : m_os_release_files) {
            if (const auto content = read_small_file(file)) {
                return shell_assignment(*content, "VERSION_ID");
            }
        }
        return std::nullopt;
    }

  private:
    std::vector<std::filesystem::path> m_os_release_files;
};

} // namespace

std::shared_ptr<HostInfo> make_host_info(std::vector<std::filesystem::path> os_release_files) {
    return std::make_shared<LinuxHostInfo>(std::move(os_release_files));
}

} // namespace framework::platform::gtk

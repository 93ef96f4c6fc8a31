#include "framework/paths.hpp"
#include "platform/gtk/desktop_services.hpp"

namespace framework::platform::gtk {

namespace {

constexpr const char* unknown_path_text = "unknown path";

// The same Downloads folder the path service names: XDG_DOWNLOAD_DIR from user-dirs.dirs,
// else "$HOME/Downloads".
class XdgUserFolders final : public UserFolders {
  public:
    Result<std::filesystem::path> downloads() override {
        auto folder = resolve_base_directory(BaseDirectory::Download, {});
        if (!folder.has_value()) {
            return Error{unknown_path_text};
        }
        return folder;
    }
};

} // namespace

std::shared_ptr<UserFolders> make_user_folders() {
    return std::make_shared<XdgUserFolders>();
}

} // namespace framework::platform::gtk

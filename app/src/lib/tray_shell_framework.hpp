#pragma once

#include "framework/app_handle.hpp"
#include "framework/platform/tray.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "tray_shell.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace lumvo {

// Reads one key of a store file through the store plugin; nullopt when the key is missing.
using StoreValueReader = std::function<Result<std::optional<nlohmann::json>>(std::string_view file,
                                                                             std::string_view key)>;

// Reads through the store plugin's shared in-memory store of that file, the one the pages
// use too.
StoreValueReader read_store_through(framework::plugins::StorePlugin& store);

// The shell's view of the running application, on the framework's application handle and
// the desktop's tray. It keeps the tray icons it adds, so it must live until the event
// loop has ended; `bind` hands it the application once the setup hook runs.
class FrameworkShellApp final : public ShellApp {
  public:
    explicit FrameworkShellApp(StoreValueReader read_store_value);

    // Called from the setup hook: the application runs and the desktop's tray can be reached.
    void bind(framework::AppHandle& app);

    std::shared_ptr<ShellWindow> window(std::string_view label) override;
    void exit(int code) override;
    Result<framework::platform::RgbaImage> decode_png(std::span<const std::uint8_t> png) override;
    Result<void> add_tray_icon(framework::platform::TrayIconOptions options) override;
    Result<std::optional<nlohmann::json>> read_store_value(std::string_view file,
                                                           std::string_view key) override;
    Result<void> set_dock_visibility(bool visible) override;

  private:
    StoreValueReader m_read_store_value;
    framework::AppHandle* m_app = nullptr;
    std::unique_ptr<framework::platform::Tray> m_tray;
    std::vector<std::unique_ptr<framework::platform::TrayIcon>> m_icons;
};

} // namespace lumvo

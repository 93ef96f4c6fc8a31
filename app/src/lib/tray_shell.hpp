#pragma once

#include "framework/platform/tray.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

// The small part of the application and its windows that the tray, the popover and the
// window handlers use. The running application provides it through the framework; the
// tests provide fakes that record every call.
namespace lumvo {

using framework::Result;
using framework::platform::PhysicalPosition;
using framework::platform::PhysicalSize;

// The part of one monitor that panels and docks leave free, in physical pixels.
struct WorkArea {
    PhysicalPosition position;
    PhysicalSize size;
};

struct WindowEvent {
    enum class Kind { Focused, Unfocused, CloseRequested, Moved, Resized, Other };
    Kind kind = Kind::Other;
    // Set for CloseRequested: keeps the window from being destroyed.
    std::function<void()> prevent_close;
};

class ShellWindow {
  public:
    virtual ~ShellWindow() = default;
    virtual Result<bool> is_visible() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    // The work area of the monitor that contains the physical point (x, y); nullopt when
    // the point lies on no monitor.
    virtual Result<std::optional<WorkArea>> monitor_work_area_at(double x, double y) = 0;
    virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
    // The handler runs on the UI thread for as long as the window lives.
    virtual void on_window_event(std::function<void(const WindowEvent&)> handler) = 0;
};

class ShellApp {
  public:
    virtual ~ShellApp() = default;
    // nullptr when no window has that label.
    virtual std::shared_ptr<ShellWindow> window(std::string_view label) = 0;
    virtual void exit(int code) = 0;
    virtual Result<framework::platform::RgbaImage>
    decode_png(std::span<const std::uint8_t> png) = 0;
    // The application keeps the icon in the panel until it exits.
    virtual Result<void> add_tray_icon(framework::platform::TrayIconOptions options) = 0;
    // The value stored under `key` in the store file `file`; nullopt when the key is missing.
    virtual Result<std::optional<nlohmann::json>> read_store_value(std::string_view file,
                                                                   std::string_view key) = 0;
    virtual Result<void> set_dock_visibility(bool visible) = 0;
};

} // namespace lumvo

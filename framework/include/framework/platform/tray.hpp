#pragma once

#include "framework/config.hpp"
#include "framework/geometry.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace framework::platform {

// Screen geometry as a platform reports it: either in physical pixels of the global
// screen space, or in logical units that still have to be multiplied by a scale factor.
using framework::PhysicalPosition;
using framework::PhysicalSize;
struct LogicalPosition {
    double x = 0;
    double y = 0;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
};
using ScreenPosition = std::variant<PhysicalPosition, LogicalPosition>;
using ScreenSize = std::variant<PhysicalSize, LogicalSize>;

struct ScreenRect {
    ScreenPosition position = PhysicalPosition{};
    ScreenSize size = PhysicalSize{};
};

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Pressed, Released };

// What the user did with the status icon. `button` and `button_state` mean something only
// for clicks; `icon_rect` is where the icon is on screen, as well as the platform knows it.
struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    std::string icon_id;
    MouseButton button = MouseButton::Left;
    MouseButtonState button_state = MouseButtonState::Released;
    ScreenRect icon_rect;
};

// A chosen menu entry, identified by the id it was created with.
struct MenuEvent {
    std::string id;
};

struct MenuEntry {
    enum class Kind { Item, Separator };
    Kind kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;
    std::string accelerator; // empty: no keyboard shortcut

    static MenuEntry item(std::string id, std::string text, bool enabled = true,
                          std::string accelerator = {}) {
        return {Kind::Item, std::move(id), std::move(text), enabled, std::move(accelerator)};
    }
    static MenuEntry separator() { return {Kind::Separator, {}, {}, true, {}}; }
};

// Straight (not premultiplied) RGBA, row after row, four bytes per pixel.
using framework::RgbaImage;

struct TrayIconOptions {
    std::string id;
    RgbaImage icon;
    // A template image is recoloured by the desktop to match its menu bar; otherwise the
    // icon keeps its own colours.
    bool icon_is_template = false;
    std::vector<MenuEntry> menu;
    bool menu_on_left_click = true;
    // Both handlers run on the UI thread.
    std::function<void(const TrayIconEvent&)> on_icon_event;
    std::function<void(const MenuEvent&)> on_menu_event;
};

// A status icon in the desktop's panel. It stays there until the object is destroyed.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
};

// The desktop's status area. Used on the UI thread only.
class Tray {
  public:
    virtual ~Tray() = default;
    virtual Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) = 0;
    virtual Result<std::unique_ptr<TrayIcon>> create_icon(TrayIconOptions options) = 0;
};

// The status area of the desktop the application runs on. Call on the UI thread once the
// application's event loop runs (from the setup hook, for example).
std::unique_ptr<Tray> make_desktop_tray();

} // namespace framework::platform

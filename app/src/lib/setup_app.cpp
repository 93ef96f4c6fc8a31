/*
 * Decodes the icon, adds the tray, applies the Dock setting and attaches the window handlers, in
 * that order. A failed decode or tray returns at once and leaves the later steps undone, while a
 * failed Dock change is ignored and an absent window is skipped. The tray's click handler and the
 * popover's handler share one blur guard, which is how a click can affect the focus loss that
 * follows it.
 */
#include "setup_app.hpp"

#include "dock_visibility.hpp"
#include "popover_blur_guard.hpp"
#include "tray_handlers.hpp"
#include "window_handlers.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace lumvo {

using framework::platform::MenuEntry;
using framework::platform::MenuEvent;
using framework::platform::TrayIconEvent;
using framework::platform::TrayIconOptions;

Result<void> setup_app(ShellApp& app, std::span<const std::uint8_t> tray_icon_png) {
    auto quit = MenuEntry::item("quit", "Quit");
    auto settings = MenuEntry::item("settings", "Settings...");
    auto separator = MenuEntry::separator();
    std::vector<MenuEntry> menu{std::move(settings), std::move(separator), std::move(quit)};

    auto icon = app.decode_png(tray_icon_png);
    if (!icon.has_value())
        return framework::make_error("failed to decode embedded tray icon");

    // Both handlers hold a share, so the guard lives as long as either of them.
    auto guard = std::make_shared<PopoverBlurGuard>();

    TrayIconOptions tray;
    tray.id = "main-tray";
    tray.icon = std::move(icon.value());
    tray.icon_is_template = false;
    tray.menu = std::move(menu);
    tray.menu_on_left_click = false;
    tray.on_icon_event = [&app, guard](const TrayIconEvent& event) {
        handle_tray_icon_event(app, *guard, event);
    };
    tray.on_menu_event = [&app](const MenuEvent& event) { handle_tray_menu_event(app, event); };
    FRAMEWORK_TRY_VOID(app.add_tray_icon(std::move(tray)));

    // The read result is passed on unchecked: an unreadable store counts as a reason to hide the
    // Dock, not as a start-up error.
    const bool dock_visible = dock_visible_for_stored_tray_only(
        app.read_store_value(tray_only_store_file, tray_only_key));
    (void)app.set_dock_visibility(dock_visible);

    if (auto popover = app.window("main")) {
        popover->on_window_event([popover, guard](const WindowEvent& event) {
            handle_main_window_event(*popover, *guard, event);
        });
    }
    if (auto receive = app.window("receive")) {
        receive->on_window_event(
            [receive](const WindowEvent& event) { handle_receive_window_event(*receive, event); });
    }
    return framework::ok();
}

} // namespace lumvo

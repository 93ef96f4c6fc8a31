#include "tray_handlers.hpp"

#include "popover_placement.hpp"

namespace lumvo {

using framework::platform::MouseButton;
using framework::platform::MouseButtonState;
using framework::platform::TrayIconEventKind;

void handle_tray_menu_event(ShellApp& app, const framework::platform::MenuEvent& event) {
    if (event.id == "quit") {
        app.exit(0);
    } else if (event.id == "settings") {
        if (auto settings = app.window("settings")) {
            // The user sees nothing when either fails.
            (void)settings->show();
            (void)settings->set_focus();
        }
    }
}

void handle_tray_icon_event(ShellApp& app, PopoverBlurGuard& guard,
                            const framework::platform::TrayIconEvent& event) {
    if (event.kind != TrayIconEventKind::Click || event.button != MouseButton::Left ||
        event.button_state != MouseButtonState::Released)
        return;

    auto popover = app.window("main");
    if (!popover)
        return;

    // An unanswerable question counts as hidden, so the click then shows the popover.
    const auto visible = popover->is_visible();
    if (visible.has_value() && visible.value()) {
        (void)popover->hide();
        return;
    }

    guard.arm();
    // When the popover cannot be placed it is still shown where it was.
    (void)position_main_window_below_tray_icon(*popover, event.icon_rect);
    (void)popover->show();
    (void)popover->set_focus();
}

} // namespace lumvo

#pragma once

#include "framework/platform/tray.hpp"
#include "popover_blur_guard.hpp"
#include "tray_shell.hpp"

namespace lumvo {

// Tray menu: "Settings..." shows and focuses the settings window, "Quit" exits with 0.
void handle_tray_menu_event(ShellApp& app, const framework::platform::MenuEvent& event);

// A left-button release on the tray icon toggles the popover (the window labelled "main"):
// a visible popover is hidden; a hidden one is placed under the icon, shown and focused,
// and focus losses are ignored for a short while.
void handle_tray_icon_event(ShellApp& app, PopoverBlurGuard& guard,
                            const framework::platform::TrayIconEvent& event);

} // namespace lumvo

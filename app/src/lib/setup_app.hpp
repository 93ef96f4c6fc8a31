#pragma once

#include "tray_shell.hpp"

#include <cstdint>
#include <span>

namespace lumvo {

// The setup hook, run once on the UI thread after the configured windows exist: the tray
// icon with its menu, the Dock decision from the stored tray-only flag and the native
// handlers of the popover and the receive window. `app` must outlive the tray icon and the
// windows, which holds for the application object. `tray_icon_png` is the image the tray
// shows (the front end's logo). An error stops start-up.
Result<void> setup_app(ShellApp& app, std::span<const std::uint8_t> tray_icon_png);

} // namespace lumvo

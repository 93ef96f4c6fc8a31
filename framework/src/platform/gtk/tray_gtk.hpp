#pragma once

#include "framework/platform/tray.hpp"

#include <memory>

namespace framework::platform::gtk {

// The status area of Linux panels: a StatusNotifierItem with a D-Bus menu where a
// StatusNotifierWatcher runs, an XEmbed status icon otherwise. Needs GTK initialised and
// is used on the UI thread only.
std::unique_ptr<Tray> make_tray();

} // namespace framework::platform::gtk

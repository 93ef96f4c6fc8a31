#pragma once

#include "framework/platform/services.hpp"

#include <string>

namespace framework::platform {

// Fills each of the clipboard, notifier, launcher, host facts and user folders that
// `services` does not hold yet with the Linux desktop's own: the GTK clipboard on X11,
// org.freedesktop.Notifications (notifications shown under `notification_app_name`),
// xdg-open, gethostname and os-release, and the XDG Downloads folder. Safe to call
// before GTK starts.
void add_desktop_services(Services& services, const std::string& notification_app_name);

} // namespace framework::platform

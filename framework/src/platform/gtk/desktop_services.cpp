/*
 * Fills only the empty slots of a Services object with the desktop's own implementations, so
 * whatever a caller put there beforehand stays; `notification_app_name` matters just when the
 * notifier slot is one of the empty ones.
 */
#include "framework/platform/desktop_services.hpp"

#include "platform/gtk/desktop_services.hpp"

namespace framework::platform {

void add_desktop_services(Services& services, const std::string& notification_app_name) {
    if (!services.clipboard) {
        services.clipboard = gtk::make_clipboard();
    }
    if (!services.notifier) {
        services.notifier = gtk::make_notifier(notification_app_name);
    }
    if (!services.launcher) {
        services.launcher = gtk::make_launcher();
    }
    if (!services.host_info) {
        services.host_info = gtk::make_host_info();
    }
    if (!services.user_folders) {
        services.user_folders = gtk::make_user_folders();
    }
}

} // namespace framework::platform

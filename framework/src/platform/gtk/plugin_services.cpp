/*
 * Fills the secrets, dialogs and deep link slots of Services with the GTK implementations. A slot
 * that is already set stays untouched, so a caller can put its own service there first.
 */
#include "framework/platform/plugin_services.hpp"

#include "plugin_services_gtk.hpp"

namespace framework::platform {

std::shared_ptr<DeepLinkChannel> make_deep_link_channel(const std::string& identifier) {
    return gtk::make_deep_link_channel(gtk::default_deep_link_socket(identifier));
}

void add_plugin_services(Services& services, const std::string& identifier) {
    if (!services.secrets)
        services.secrets = gtk::make_secret_store();
    if (!services.dialogs)
        services.dialogs = gtk::make_dialogs();
    if (!services.deep_links)
        services.deep_links = make_deep_link_channel(identifier);
}

} // namespace framework::platform

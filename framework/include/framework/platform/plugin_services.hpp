#pragma once

#include "framework/platform/deep_links.hpp"
#include "framework/platform/services.hpp"

#include <memory>
#include <string>

namespace framework::platform {

// The deep-link channel of the application `identifier`: a Unix socket in the user's
// runtime folder that only processes of the same user can reach. Made before GTK starts,
// so a second start can hand its link over and end.
std::shared_ptr<DeepLinkChannel> make_deep_link_channel(const std::string& identifier);

// Fills each of the secret store, dialogs and deep-link channel that `services` does not
// hold yet with the Linux desktop's own: the Secret Service, GTK dialogs and the channel
// above for `identifier`.
void add_plugin_services(Services& services, const std::string& identifier);

} // namespace framework::platform

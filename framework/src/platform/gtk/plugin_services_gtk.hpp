#pragma once

// The GTK back end's makers of the plugins' desktop services.

#include "framework/platform/deep_links.hpp"
#include "framework/platform/dialogs.hpp"
#include "framework/platform/secret_store.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace framework::platform::gtk {

// Items in the user's default Secret Service collection, found by the attributes
// "service" and "account".
std::shared_ptr<SecretStore> make_secret_store();

// GTK file choosers and message dialogs, shown on the thread of the default main context.
std::shared_ptr<Dialogs> make_dialogs();

// A Unix socket at `socket_path`, reachable by processes of the same user only.
std::shared_ptr<DeepLinkChannel> make_deep_link_channel(std::filesystem::path socket_path);
// "<user runtime folder>/<identifier>.deep-link": one socket per application and user.
std::filesystem::path default_deep_link_socket(const std::string& identifier);

} // namespace framework::platform::gtk

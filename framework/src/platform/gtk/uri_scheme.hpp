#pragma once

#include "platform/gtk/gtk_shared.hpp"

namespace framework::platform::gtk {

// Answers every request of the application's URL scheme: "<scheme>://localhost/..." from
// the embedded assets, "<scheme>://ipc/<call id>" as a page call. UI thread.
void handle_scheme_request(WebKitURISchemeRequest* request, GtkShared& shared);

} // namespace framework::platform::gtk

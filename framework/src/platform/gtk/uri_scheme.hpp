#pragma once

#include "platform/gtk/gtk_shared.hpp"

namespace framework::platform::gtk {

// Answers every request of the application's URL scheme: "<scheme>://localhost/__ipc__/
// <call id>" as a page call, every other path from the embedded assets. UI thread.
void handle_scheme_request(WebKitURISchemeRequest* request, GtkShared& shared);

} // namespace framework::platform::gtk

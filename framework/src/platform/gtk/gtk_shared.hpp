#pragma once

#include "bridge/body_staging.hpp"
#include "platform/backend.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_loop.hpp"

#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace framework::platform::gtk {

// What the GTK windows share: the one web context (so web processes are shared), the
// core, and the options. Owned by the back end; UI thread only.
struct GtkShared {
    BackendHost* host = nullptr;
    BackendOptions options;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<GdkPixbuf> default_icon;
    // The first webview made; later ones are related to it so they share its web process.
    GObjectPtr<WebKitWebView> first_view;
    // Large page-call bodies sent ahead in parts, until their calls take them.
    BodyStaging staging;
    // Whether large binary answers can go through the web process extension.
    bool bytes_extension = false;
};

// The window label a webview belongs to (set when the webview is made).
std::string label_of(WebKitWebView* view);
void set_label(WebKitWebView* view, const std::string& label);

} // namespace framework::platform::gtk

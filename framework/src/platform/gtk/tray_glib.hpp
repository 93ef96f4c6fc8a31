#pragma once

// The GLib owners the tray (and the plugin services) use beyond those of gobject_ptr.hpp.

#include "gobject_ptr.hpp"

#include <glib.h>
#include <memory>

namespace framework::platform::gtk {

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Frees the GError and keeps its text, prefixed with what failed.
inline Error take_error(GError* error, const char* what) {
    return to_error(error, what);
}

} // namespace framework::platform::gtk

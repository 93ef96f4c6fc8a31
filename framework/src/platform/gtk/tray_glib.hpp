#pragma once

// Ownership of the GLib objects the tray holds.

#include "framework/result.hpp"

#include <gio/gio.h>
#include <memory>
#include <string>

namespace framework::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Frees the GError and keeps its text.
inline Error take_error(GError* error, const char* what) {
    GErrorPtr owned(error);
    return make_error(std::string(what) + ": " + (owned ? owned->message : "unknown error"));
}

} // namespace framework::platform::gtk

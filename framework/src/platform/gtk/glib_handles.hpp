#pragma once

#include "framework/result.hpp"

#include <gio/gio.h>
#include <memory>
#include <string>

namespace framework::platform::gtk {

// Owners for the GLib pointers this layer holds, so every early return releases them.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// The one place a GError becomes our Error.
inline Error error_from(const GErrorPtr& error) {
    return Error{error ? std::string(error->message) : std::string("unknown GLib error")};
}

} // namespace framework::platform::gtk

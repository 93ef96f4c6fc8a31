#pragma once

#include "framework/result.hpp"

#include <glib-object.h>
#include <glib.h>
#include <memory>
#include <string>

namespace framework::platform::gtk {

// Owners of GLib memory. A GObjectPtr holds one reference; adopt() takes a reference
// the caller already owns (a "transfer full" return), ref() adds one.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T> class GObjectPtr {
  public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr ref(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }
    T* get() const { return m_ptr.get(); }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset() { m_ptr.reset(); }

  private:
    explicit GObjectPtr(T* object) : m_ptr(object) {}
    std::unique_ptr<T, GObjectUnref> m_ptr;
};

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// The one place a GError becomes our error.
inline Error to_error(GError* error, const std::string& context) {
    GErrorPtr owned(error);
    return make_error(context + ": " + (owned ? owned->message : "unknown error"));
}

} // namespace framework::platform::gtk

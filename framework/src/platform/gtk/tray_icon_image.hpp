#pragma once

#include "framework/platform/tray.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <span>

namespace framework::platform::gtk {

Result<RgbaImage> decode_png_to_rgba(std::span<const std::uint8_t> png);

// A pixbuf that owns a copy of the pixels.
Result<GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(const RgbaImage& image);

// The StatusNotifierItem icon: the image at several panel sizes as a(iiay), each pixel
// four bytes A, R, G, B (ARGB32 in network byte order). Floating reference.
GVariant* status_notifier_pixmaps(GdkPixbuf* image);

} // namespace framework::platform::gtk

/*
 * Converts tray icon images between PNG data, plain RGBA bytes, GdkPixbuf and the D-Bus pixmap
 * list. Decoding and pixmap building both go through with_alpha, so their loops can count on four
 * bytes per pixel. Rows are addressed by the pixbuf's stride, while the results are packed without
 * padding.
 */
#include "platform/gtk/tray_icon_image.hpp"

#include <array>
#include <limits>
#include <vector>

namespace framework::platform::gtk {
namespace {

// Panels draw status icons between 16 and 64 pixels; handing over these sizes lets each
// host pick the closest one instead of scaling the full image itself.
constexpr std::array<int, 6> status_icon_sizes{16, 22, 24, 32, 48, 64};

// Returns a new pixbuf even if the source already has alpha, which is then kept; otherwise pixels
// become opaque. FALSE means that no colour is made transparent.
GObjectPtr<GdkPixbuf> with_alpha(GdkPixbuf* pixbuf) {
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
}

} // namespace

Result<RgbaImage> decode_png_to_rgba(std::span<const std::uint8_t> png) {
    // Naming the type limits the loader to PNG, so other image formats are refused.
    auto loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return make_error("no PNG decoder available");
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error)) {
        // A loader must be closed before its last reference goes, even after a failed write.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return to_error(error, "invalid PNG");
    }
    // Closing reports data that ended too early, which the write may have accepted.
    if (!gdk_pixbuf_loader_close(loader.get(), &error))
        return to_error(error, "invalid PNG");
    // Borrowed from the loader, which stays alive until the function returns.
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded)
        return make_error("invalid PNG: no image");

    // Every PNG colour type comes out as 8-bit RGBA.
    auto rgba = with_alpha(decoded);
    const int width = gdk_pixbuf_get_width(rgba.get());
    const int height = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());

    RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    // Copies row by row because the stride may be larger than width * 4.
    for (int row = 0; row < height; ++row) {
        const guint8* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        image.pixels.insert(image.pixels.end(), line,
                            line + static_cast<std::ptrdiff_t>(width) * 4);
    }
    return image;
}

Result<GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(const RgbaImage& image) {
    // Keeps width * 4, the stride passed below, within int: the largest side is 536870911.
    constexpr auto max_side = static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4);
    if (image.width == 0 || image.height == 0 || image.width > max_side ||
        image.height > max_side ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return make_error("icon pixels do not match its size");
    // Copies the pixels, so the result does not depend on image. The pixbuf holds its own
    // reference to the bytes.
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width) * 4));
    g_bytes_unref(bytes);
    if (!pixbuf)
        return make_error("icon image could not be created");
    return pixbuf;
}

GVariant* status_notifier_pixmaps(GdkPixbuf* image) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const int size : status_icon_sizes) {
        auto scaled = GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_HYPER));
        // A size that cannot be scaled is left out and the others are still offered.
        if (!scaled)
            continue;
        auto rgba = with_alpha(scaled.get());
        const int stride = gdk_pixbuf_get_rowstride(rgba.get());
        const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
        std::vector<guint8> argb;
        argb.reserve(static_cast<std::size_t>(size) * size * 4);
        for (int row = 0; row < size; ++row) {
            const guint8* pixel = pixels + static_cast<std::ptrdiff_t>(row) * stride;
            for (int column = 0; column < size; ++column, pixel += 4) {
                // Alpha moves to the front: RGBA 200, 30, 100, 255 becomes 255, 200, 30, 100.
                argb.push_back(pixel[3]);
                argb.push_back(pixel[0]);
                argb.push_back(pixel[1]);
                argb.push_back(pixel[2]);
            }
        }
        // The array variant copies argb, which is freed at the end of each round.
        g_variant_builder_add(&builder, "(ii@ay)", size, size,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(),
                                                        argb.size(), sizeof(guint8)));
    }
    return g_variant_builder_end(&builder);
}

} // namespace framework::platform::gtk

#include "mark.hpp"

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace icons {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};

// The figure is drawn on a 512-unit canvas in its own frame: the axis runs along x from
// the base at -x to the tip at +x, centred on the canvas, and the frame is turned by 45
// degrees so the tip points to the upper right.
constexpr double canvas = 512;
constexpr double base_x = -232;
constexpr double shoulder_x = 30; // where the straight body gives way to the pointed nose
constexpr double tip_x = 240;
constexpr double half_width = 84;
constexpr double base_radius = 30;
constexpr double cut_width = 9;
constexpr double cut_near_base_x = -150;
constexpr double cut_below_tip_x = 62;

void bullet_path(cairo_t* cr) {
    cairo_new_path(cr);
    cairo_move_to(cr, shoulder_x, -half_width);
    // The nose: a rounded ogive from each shoulder to the tip.
    cairo_curve_to(cr, shoulder_x + 110, -half_width, tip_x - 8, -50, tip_x, 0);
    cairo_curve_to(cr, tip_x - 8, 50, shoulder_x + 110, half_width, shoulder_x, half_width);
    // The body back to a flat base with rounded corners.
    cairo_line_to(cr, base_x + base_radius, half_width);
    cairo_arc(cr, base_x + base_radius, half_width - base_radius, base_radius, std::numbers::pi / 2,
              std::numbers::pi);
    cairo_line_to(cr, base_x, -half_width + base_radius);
    cairo_arc(cr, base_x + base_radius, -half_width + base_radius, base_radius, std::numbers::pi,
              3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void cut_across(cairo_t* cr, double x) {
    cairo_rectangle(cr, x - cut_width / 2, -canvas, cut_width, 2 * canvas);
}

} // namespace

std::vector<std::uint8_t> draw_mark(int size, Cuts cuts) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    cairo_scale(cr, size / canvas, size / canvas);

    // Violet at the lower left corner to magenta at the upper right, in canvas space so the
    // shading runs along the figure's axis.
    std::unique_ptr<cairo_pattern_t, PatternDeleter> gradient(
        cairo_pattern_create_linear(canvas * 0.12, canvas * 0.88, canvas * 0.88, canvas * 0.12));
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0.0, 0x6d / 255.0, 0x3a / 255.0, 0xee / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 1.0, 0xf0 / 255.0, 0x2f / 255.0, 0xc8 / 255.0);

    cairo_save(cr);
    cairo_translate(cr, canvas / 2, canvas / 2);
    cairo_rotate(cr, -std::numbers::pi / 4);
    bullet_path(cr);
    cairo_restore(cr);
    cairo_set_source(cr, gradient.get());
    cairo_fill(cr);

    if (cuts == Cuts::Drawn) {
        cairo_save(cr);
        cairo_translate(cr, canvas / 2, canvas / 2);
        cairo_rotate(cr, -std::numbers::pi / 4);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cut_across(cr, cut_near_base_x);
        cut_across(cr, cut_below_tip_x);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied alpha in native-endian 32-bit words; the outputs want
    // straight RGBA bytes.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            std::uint32_t alpha = pixel >> 24;
            auto straight = [&](int shift) -> std::uint8_t {
                std::uint32_t channel = (pixel >> shift) & 0xff;
                return alpha == 0 ? 0
                                  : static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha);
            };
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out[0] = straight(16);
            out[1] = straight(8);
            out[2] = straight(0);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return rgba;
}

} // namespace icons

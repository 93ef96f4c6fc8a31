/*
 * Encodes pixels as PNG through libpng and packs finished PNGs into ICO and ICNS containers, all
 * in memory. The containers copy the PNG bytes unchanged and add only headers, whose sizes and
 * offsets are computed from the image lengths. ICO numbers are written low byte first, ICNS
 * numbers high byte first.
 */
#include "containers.hpp"

#include <png.h>
#include <stdexcept>
#include <string>

namespace icons {

namespace {

// Writes the low `bytes` bytes, at most 4: the value 38 in 4 bytes becomes 38, 0, 0, 0.
void append_le(Bytes& out, std::uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

void append_be32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// libpng calls this repeatedly with pieces of the file; the io pointer is the vector given to
// png_set_write_fn.
void write_to_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed instead of null, which would select libpng's own flush for a FILE.
void flush_nothing(png_structp) {}

// libpng requires that its error handler does not return; throwing leads to the catch in
// encode_png, which frees the structs.
[[noreturn]] void fail_png(png_structp, png_const_charp message) {
    throw std::runtime_error(std::string("libpng: ") + message);
}

} // namespace

// Expects size * size * 4 bytes in rgba, top row first.
Bytes encode_png(const Bytes& rgba, int size, std::string_view software) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_png, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers failure of either allocation, since info stays null when png is null.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng: out of memory");
    }
    Bytes out;
    try {
        png_set_write_fn(png, &out, write_to_bytes, flush_nothing);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        // png_text takes non-const pointers, hence these local strings; png_set_text makes its own
        // copies.
        std::string key = "Software";
        std::string text(software);
        png_text entry{};
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        entry.key = key.data();
        entry.text = text.data();
        png_set_text(png, info, &entry, 1);
        png_write_info(png, info);
        for (int row = 0; row < size; ++row) {
            // Rows are packed without padding: at size 32, row 1 starts at byte 128.
            png_write_row(png, &rgba[static_cast<std::size_t>(row) * size * 4]);
        }
        png_write_end(png, nullptr);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes make_ico(const std::vector<SizedPng>& images) {
    Bytes out;
    append_le(out, 0, 2);                                         // reserved
    append_le(out, 1, 2);                                         // type: icon
    append_le(out, static_cast<std::uint32_t>(images.size()), 2); // image count
    // Image data follows the 6-byte header and one 16-byte entry per image. With two images the
    // first starts at 38; if it has 100 bytes, the second starts at 138.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const SizedPng& image : images) {
        // A width or height of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        out.push_back(0);      // no palette
        out.push_back(0);      // reserved
        append_le(out, 1, 2);  // colour planes
        append_le(out, 32, 2); // bits per pixel
        append_le(out, static_cast<std::uint32_t>(image.png.size()), 4);
        append_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(image.png.size());
    }
    // Must keep the order of the entries above, or their offsets would point at the wrong image.
    for (const SizedPng& image : images) {
        out.insert(out.end(), image.png.begin(), image.png.end());
    }
    return out;
}

// The body is built first because the file header holds the total length.
Bytes make_icns(const std::vector<IcnsElement>& elements) {
    Bytes body;
    for (const IcnsElement& element : elements) {
        body.insert(body.end(), element.type, element.type + 4);
        // The length includes the element's own 8-byte header, so a 100-byte PNG gives 108.
        append_be32(body, static_cast<std::uint32_t>(element.png.size() + 8));
        body.insert(body.end(), element.png.begin(), element.png.end());
    }
    Bytes out{'i', 'c', 'n', 's'};
    // Again counts its own 8 bytes: that single element makes a file of 116.
    append_be32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace icons

#include "lumvo/icons.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
};

// The fields of the IHDR chunk, which a valid PNG has first, right after the signature.
PngHeader png_header(std::span<const std::uint8_t> png) {
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_GE(png.size(), 33u);
    if (png.size() < 33 || !std::equal(signature.begin(), signature.end(), png.begin())) {
        ADD_FAILURE() << "not a PNG";
        return {};
    }
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    return {big_endian(png, 16), big_endian(png, 20), png[24], png[25], png[28]};
}

// The tray shows this file, as the front end's asset table holds it.
TEST(FrontEndLogo, IsA512SquareRgbaPng) {
    std::vector<std::uint8_t> logo =
        read(std::filesystem::path(SOURCE_ROOT) / "web/public/logo.png");
    ASSERT_FALSE(logo.empty());

    PngHeader header = png_header(logo);
    EXPECT_EQ(header.width, 512u);
    EXPECT_EQ(header.height, 512u);
    EXPECT_EQ(header.bit_depth, 8);
    EXPECT_EQ(header.colour_type, 6) << "RGBA";
    EXPECT_EQ(header.interlace, 0);
}

TEST(DefaultWindowIcon, IsTheMarkOnATransparentSquare) {
    constexpr int size = lumvo::default_window_icon_size;
    std::span<const std::uint8_t> rgba = lumvo::default_window_icon_rgba();
    ASSERT_EQ(rgba.size(), 4096u);
    auto pixel = [&](int x, int y) { return rgba.subspan((y * size + x) * 4, 4); };

    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    }
    // The figure lies on the rising diagonal: opaque in the middle and along it.
    EXPECT_EQ(pixel(16, 16)[3], 255);
    EXPECT_EQ(pixel(8, 23)[3], 255);
    EXPECT_EQ(pixel(23, 8)[3], 255);
    // Violet towards the lower left (more blue than red), magenta towards the upper right
    // (more red than blue).
    EXPECT_GT(pixel(8, 23)[2], pixel(8, 23)[0]);
    EXPECT_GT(pixel(23, 8)[0], pixel(23, 8)[2]);

    // Straight alpha: the soft edge keeps the figure's colour at partial coverage instead
    // of being darkened towards black, as premultiplied pixels would be.
    int edge_pixels = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            auto p = pixel(x, y);
            if (p[3] > 0 && p[3] < 255) {
                ++edge_pixels;
                EXPECT_GT(std::max(p[0], p[2]), 150) << x << "," << y << " alpha " << int(p[3]);
            }
        }
    }
    EXPECT_GT(edge_pixels, 10) << "the edges are not soft";
}

TEST(BundleIcons, ExistWithTheirNamedSizes) {
    const std::filesystem::path app_dir = std::filesystem::path(SOURCE_ROOT) / "app";
    for (std::string_view name : lumvo::bundle_icons) {
        EXPECT_TRUE(std::filesystem::is_regular_file(app_dir / name)) << name;
    }
    struct Sized {
        std::string_view name;
        std::uint32_t size;
    };
    for (Sized icon : {Sized{"icons/32x32.png", 32}, Sized{"icons/128x128.png", 128},
                       Sized{"icons/128x128@2x.png", 256}}) {
        PngHeader header = png_header(read(app_dir / icon.name));
        EXPECT_EQ(header.width, icon.size) << icon.name;
        EXPECT_EQ(header.height, icon.size) << icon.name;
        EXPECT_EQ(header.colour_type, 6) << icon.name;
    }

    std::vector<std::uint8_t> icns = read(app_dir / "icons/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(big_endian(icns, 4), icns.size());
    // Every element's length must lead exactly to the next one and end at the file's end.
    std::size_t at = 8;
    int elements = 0;
    while (at + 8 <= icns.size()) {
        std::uint32_t length = big_endian(icns, at + 4);
        ASSERT_GE(length, 8u);
        EXPECT_EQ(png_header(std::span(icns).subspan(at + 8, length - 8)).colour_type, 6);
        at += length;
        ++elements;
    }
    EXPECT_EQ(at, icns.size());
    EXPECT_GT(elements, 0);

    std::vector<std::uint8_t> ico = read(app_dir / "icons/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(ico[2] | (ico[3] << 8), 1) << "type icon";
    int count = ico[4] | (ico[5] << 8);
    for (int index = 0; index < count; ++index) {
        std::size_t entry = 6 + 16 * static_cast<std::size_t>(index);
        std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
        std::uint32_t length = ico[entry + 8] | (ico[entry + 9] << 8) | (ico[entry + 10] << 16) |
                               (std::uint32_t{ico[entry + 11]} << 24);
        std::uint32_t offset = ico[entry + 12] | (ico[entry + 13] << 8) | (ico[entry + 14] << 16) |
                               (std::uint32_t{ico[entry + 15]} << 24);
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        EXPECT_EQ(png_header(std::span(ico).subspan(offset, length)).width, width);
    }
}

} // namespace

#pragma once

#include "framework/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace lumvo {

// A regular QR symbol: `width` by `width` modules, row by row from the top left.
struct QrSymbol {
    int version = 0;
    int width = 0;
    std::vector<bool> dark;
};

// The text's UTF-8 bytes at error-correction level M in the smallest version that holds
// them, or "data too long".
framework::Result<QrSymbol> encode_qr(std::string_view text);

// The picture's geometry: modules across (quiet zone of 4 included), pixels per module
// (the smallest giving at least 200 pixels), and the side in pixels.
struct QrPicture {
    int modules = 0;
    int module_size = 0;
    int side = 0;
};
QrPicture qr_picture(int symbol_width);

// The symbol as a one-line SVG document: white background, one black square subpath
// per dark module.
std::string qr_svg(const QrSymbol& symbol);

} // namespace lumvo

#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace icons {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit RGBA, non-interlaced PNG with a pHYs chunk (72 dpi) and a tEXt chunk naming
// `software`. The same pixels always give the same bytes.
Bytes encode_png(const Bytes& rgba, int size, std::string_view software);

struct SizedPng {
    int size;
    Bytes png;
};

// A Windows icon whose images are stored as PNG, in the order given.
Bytes make_ico(const std::vector<SizedPng>& images);

struct IcnsElement {
    char type[4];
    Bytes png;
};

// An Apple icon file of PNG elements.
Bytes make_icns(const std::vector<IcnsElement>& elements);

} // namespace icons

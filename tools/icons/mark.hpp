#pragma once

#include <cstdint>
#include <vector>

namespace icons {

enum class Cuts { Drawn, Left };

// The application mark at `size` x `size` pixels: a bullet lying on the diagonal with its
// tip to the upper right, violet at the lower left shading to magenta at the upper right,
// on a transparent background. Rows from the top, RGBA with straight alpha.
std::vector<std::uint8_t> draw_mark(int size, Cuts cuts);

} // namespace icons

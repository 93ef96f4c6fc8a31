#pragma once

#include "framework/config.hpp"

#include <cstdint>
#include <vector>

namespace lumvo {

// Serves the front end compiled into the executable under the configured policy.
framework::AssetServer embedded_front_end(const framework::AppConfig& config);

// The front end's "/logo.png", which the tray shows too: one copy of the image in the
// executable. Empty when the front end has none, which the tray then reports.
std::vector<std::uint8_t> front_end_logo_png();

} // namespace lumvo

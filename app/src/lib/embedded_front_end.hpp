#pragma once

#include "framework/config.hpp"

namespace lumvo {

// Serves the front end compiled into the executable under the configured policy.
framework::AssetServer embedded_front_end(const framework::AppConfig& config);

} // namespace lumvo

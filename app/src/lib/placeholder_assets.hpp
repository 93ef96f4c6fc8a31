#pragma once

#include "framework/config.hpp"

namespace lumvo {

// A minimal page served until the embedded front end is wired in: one page, one script
// and one stylesheet, so every window loads and runs its entry script.
framework::AssetServer placeholder_assets(const framework::AppConfig& config);

} // namespace lumvo

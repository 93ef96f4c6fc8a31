#pragma once

#include "framework/config.hpp"

namespace lumvo {

// The built-in configuration: product record, the seven windows, the page's
// content-security policy, deep-link scheme and package information.
framework::AppConfig app_config();

} // namespace lumvo

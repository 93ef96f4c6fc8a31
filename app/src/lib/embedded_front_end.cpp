/*
 * Looks files up in the assets built into the executable, for the page and for the logo.
 */
#include "lib/embedded_front_end.hpp"

namespace lumvo {

framework::AssetServer embedded_front_end(const framework::AppConfig& config) {
    // The policy is copied into the closure, so the server does not depend on the configuration
    // object staying alive.
    return [policy = config.security_policy](std::string_view path) {
        return framework::serve_asset(framework::embedded_assets(), path, policy);
    };
}

std::vector<std::uint8_t> front_end_logo_png() {
    return framework::embedded_assets().lookup("/logo.png").value_or(std::vector<std::uint8_t>{});
}

} // namespace lumvo

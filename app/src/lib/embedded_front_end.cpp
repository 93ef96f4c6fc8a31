#include "lib/embedded_front_end.hpp"

namespace lumvo {

framework::AssetServer embedded_front_end(const framework::AppConfig& config) {
    return [policy = config.security_policy](std::string_view path) {
        return framework::serve_asset(framework::embedded_assets(), path, policy);
    };
}

} // namespace lumvo

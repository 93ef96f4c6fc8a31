/*
 * Builds the application's configuration from compile-time constants, with nothing read at run
 * time. The window helpers take a WindowConfig by value and return the changed copy, so they nest:
 * window() sets label, title, size and page, and the calls around it restrict the result.
 * app_config() puts the finished windows beside the security policy and the product record.
 */
#include "config/app_config.hpp"

#ifndef LUMVO_IDENTIFIER
#error "LUMVO_IDENTIFIER is set by the build (CMake cache variable of the same name)"
#endif

namespace lumvo {

namespace {

framework::WindowConfig window(std::string label, std::string title, double width, double height) {
    framework::WindowConfig config;
    config.label = std::move(label);
    config.title = std::move(title);
    config.width = width;
    config.height = height;
    config.url = "index.html";
    return config;
}

framework::WindowConfig hidden(framework::WindowConfig config) {
    config.visible = false;
    return config;
}

framework::WindowConfig min_size(framework::WindowConfig config, double width, double height) {
    config.min_width = width;
    config.min_height = height;
    return config;
}

framework::WindowConfig fixed(framework::WindowConfig config) {
    config.resizable = false;
    config.maximizable = false;
    config.minimizable = false;
    return config;
}

// The only window not passed through hidden(), so it keeps the framework's default visibility.
framework::WindowConfig popover() {
    auto config = fixed(window("main", "Lumvo", 360, 645));
    config.decorations = false;
    config.transparent = true;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.accept_first_mouse = true;
    config.title_bar_style = framework::TitleBarStyle::Transparent;
    return config;
}

} // namespace

framework::AppConfig app_config() {
    framework::AppConfig config;
    config.product_name = "Lumvo";
    config.version = "0.1.0";
    config.identifier = LUMVO_IDENTIFIER;
    config.url_scheme = "lumvo-app";
    // The labels are also what access checks compare, case included: "settings" may call the store
    // plugin, "Settings" may not.
    config.windows = {
        popover(),
        hidden(fixed(window("receive", "Received Content", 420, 580))),
        hidden(min_size(window("settings", "Settings", 640, 560), 520, 440)),
        hidden(window("qr-pairing", "QR Code", 400, 640)),
        hidden(min_size(window("transfer-history", "Transfer History", 420, 580), 360, 400)),
        hidden(min_size(window("help", "Help Center", 480, 720), 360, 480)),
        hidden(min_size(window("send", "Send", 420, 640), 380, 520)),
    };
    // Plain http connections are limited to the local machine, on any port, while https and wss
    // may reach any host. Fetch directives not listed here, such as font-src, fall back to
    // default-src.
    config.security_policy = {{
        {"default-src", "'self'"},
        {"connect-src", "'self' https: http://localhost:* http://127.0.0.1:* wss:"},
        {"img-src", "'self' data: https:"},
        // 'wasm-unsafe-eval' admits WebAssembly compilation and nothing else (eval stays
        // refused): the transfer engine runs libsodium on its WebAssembly build.
        {"script-src", "'self' 'unsafe-inline' 'wasm-unsafe-eval'"},
        {"style-src", "'self' 'unsafe-inline'"},
    }};
    config.deep_link_schemes = {"lumvo"};
    // The version appears here as numbers and above as text, so both must change together.
    config.package = {"Lumvo", {0, 1, 0}, "lumvo-desktop"};
    return config;
}

} // namespace lumvo

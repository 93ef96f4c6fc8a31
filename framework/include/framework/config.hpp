#pragma once

#include "framework/assets.hpp"
#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window of the built-in configuration. Sizes are logical pixels; the defaults are
// the values a record that leaves the field unset gets.
struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url = "index.html"; // relative: a page of the embedded assets
    std::string title = "Lumvo";
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool accept_first_mouse = false;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool shadow = true;
    bool center = false;
    bool drag_drop_enabled = true;
};

struct SemanticVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
};

struct PackageInfo {
    std::string display_name;
    SemanticVersion version;
    std::string package_name;
};

// The application record, fixed at build time.
struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;     // created in this order
    ContentSecurityPolicy security_policy; // directive -> sources, in header order
    std::vector<std::string> deep_link_schemes;
    PackageInfo package;
    // The URL scheme of the application's own pages: "<url_scheme>://localhost/index.html".
    std::string url_scheme = "app";
};

// Answers one request of the application's own URL scheme (for example "/",
// "/index.html", "/assets/index-abcd1234.js"): the bytes, their content type and the
// headers (a page carries its Content-Security-Policy). An error fails the request.
// Called on the UI thread for every request, so a page is composed afresh each time.
using AssetServer = std::function<Result<AssetResponse>(std::string_view request_path)>;

// 32 x 32 straight-alpha RGBA, rows from the top: the icon of every window.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Everything built in that the builder hands the framework besides code.
struct Context {
    AppConfig config;
    AssetServer assets;
    RgbaImage default_window_icon;
};

} // namespace framework

/*
 * Serves three fixed texts from memory. The security policy is joined once, when the server is
 * made, and the returned function then picks a text by exact path. A path other than the script's
 * or the stylesheet's gets the page, so no request goes unanswered.
 */
#include "lib/placeholder_assets.hpp"

#include <map>

namespace lumvo {

namespace {

constexpr std::string_view page = R"(<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Lumvo</title>
    <link rel="stylesheet" href="/assets/placeholder.css" />
    <script type="module" src="/assets/placeholder.js"></script>
  </head>
  <body><div id="app"></div></body>
</html>
)";

constexpr std::string_view script =
    "window.__entryRan = true;\n"
    "console.info('[lumvo] window', window.__BRIDGE__ && window.__BRIDGE__.label);\n";

constexpr std::string_view style = "html, body { margin: 0; background: transparent; }\n";

framework::Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

framework::AssetServer placeholder_assets(const framework::AppConfig& config) {
    std::string policy;
    for (const auto& [directive, sources] : config.security_policy) {
        // The separator goes in only once there is text: entries (a, b) and (c, d) give "a b; c
        // d", and no entries give an empty policy.
        policy += (policy.empty() ? "" : "; ") + directive + " " + sources;
    }
    // The policy is captured by value, so the server does not refer to config after this returns.
    return [policy](std::string_view path) -> std::optional<framework::ServedAsset> {
        if (path == "/assets/placeholder.js") {
            return framework::ServedAsset{bytes(script), "text/javascript", ""};
        }
        if (path == "/assets/placeholder.css") {
            return framework::ServedAsset{bytes(style), "text/css", ""};
        }
        return framework::ServedAsset{bytes(page), "text/html", policy};
    };
}

} // namespace lumvo

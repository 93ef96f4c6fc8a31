#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The application's built-in images, drawn by tools/icons and kept in app/icons. The mark
// itself, web/public/logo.png, reaches the tray through the front end's asset table.
namespace lumvo {

// The default icon of every window: 32 x 32 pixels, RGBA with straight alpha, rows from
// the top, 4,096 bytes.
inline constexpr int default_window_icon_size = 32;
std::span<const std::uint8_t> default_window_icon_rgba();

// The bundle icons, as paths relative to the native project, in the bundle's order. The
// packaging step reads these files; the executable keeps only the names.
inline constexpr std::array<std::string_view, 5> bundle_icons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

} // namespace lumvo

#pragma once

#include "framework/platform/tray.hpp"
#include "tray_shell.hpp"

#include <cstdint>

namespace lumvo {

// Gap between the bottom edge of the tray icon and the top edge of the popover.
inline constexpr std::int32_t popover_gap_px = 4;

// Logical to physical conversions: the product is rounded to the nearest integer, halves
// away from zero, and saturated into the target type; not-a-number becomes 0.
std::int32_t to_physical_coordinate(double logical, double scale_factor);
std::uint32_t to_physical_length(double logical, double scale_factor);

PhysicalPosition to_physical(const framework::platform::ScreenPosition& position,
                             double scale_factor);
PhysicalSize to_physical(const framework::platform::ScreenSize& size, double scale_factor);

// Moves `popover` so that it hangs centred below the tray icon at `icon_rect`, kept inside
// the work area of the monitor under the icon. Only the position changes. Fails when the
// window's size cannot be read or the move is refused.
Result<void> position_main_window_below_tray_icon(ShellWindow& popover,
                                                  const framework::platform::ScreenRect& icon_rect);

} // namespace lumvo

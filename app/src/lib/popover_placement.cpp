#include "popover_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace lumvo {
namespace {

template <typename Int> Int round_saturating(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // The limits of 32-bit integers are exact doubles, so these comparisons are exact.
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

std::int32_t saturate_to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Raises `value` to `low` when below it, else lowers it to the larger of `low` and
// `low + extent - window`, so a window larger than the area sticks to its start.
std::int32_t clamp_into(std::int32_t value, std::int32_t low, std::uint32_t extent,
                        std::uint32_t window) {
    const std::int64_t high = std::max<std::int64_t>(low, std::int64_t{low} + std::int64_t{extent} -
                                                              std::int64_t{window});
    if (value < low)
        return low;
    if (value > high)
        return static_cast<std::int32_t>(high); // high < value, so it fits
    return value;
}

} // namespace

std::int32_t to_physical_coordinate(double logical, double scale_factor) {
    return round_saturating<std::int32_t>(logical * scale_factor);
}

std::uint32_t to_physical_length(double logical, double scale_factor) {
    return round_saturating<std::uint32_t>(logical * scale_factor);
}

PhysicalPosition to_physical(const framework::platform::ScreenPosition& position,
                             double scale_factor) {
    if (const auto* physical = std::get_if<PhysicalPosition>(&position))
        return *physical;
    const auto& logical = std::get<framework::platform::LogicalPosition>(position);
    return {to_physical_coordinate(logical.x, scale_factor),
            to_physical_coordinate(logical.y, scale_factor)};
}

PhysicalSize to_physical(const framework::platform::ScreenSize& size, double scale_factor) {
    if (const auto* physical = std::get_if<PhysicalSize>(&size))
        return *physical;
    const auto& logical = std::get<framework::platform::LogicalSize>(size);
    return {to_physical_length(logical.width, scale_factor),
            to_physical_length(logical.height, scale_factor)};
}

Result<void>
position_main_window_below_tray_icon(ShellWindow& popover,
                                     const framework::platform::ScreenRect& icon_rect) {
    const auto scale = popover.scale_factor();
    const double s = scale.has_value() ? scale.value() : 1.0;

    FRAMEWORK_TRY(outer, popover.outer_size());
    const PhysicalSize window = outer;

    const PhysicalPosition icon = to_physical(icon_rect.position, s);
    const PhysicalSize icon_size = to_physical(icon_rect.size, s);

    const double centre_x =
        static_cast<double>(icon.x) + static_cast<double>(icon_size.width) * 0.5;
    const double centre_y =
        static_cast<double>(icon.y) + static_cast<double>(icon_size.height) * 0.5;
    const auto monitor = popover.monitor_work_area_at(centre_x, centre_y);

    // Wider than 32 bits so that an icon at the far end of the coordinate range cannot
    // overflow; the result saturates instead of wrapping to the other side of the screen.
    std::int32_t x = saturate_to_i32(std::int64_t{icon.x} + icon_size.width / 2 - window.width / 2);
    std::int32_t y = saturate_to_i32(std::int64_t{icon.y} + icon_size.height + popover_gap_px);

    if (monitor.has_value() && monitor.value().has_value()) {
        const WorkArea& area = *monitor.value();
        x = clamp_into(x, area.position.x, area.size.width, window.width);
        y = clamp_into(y, area.position.y, area.size.height, window.height);
    }
    return popover.set_outer_position({x, y});
}

} // namespace lumvo

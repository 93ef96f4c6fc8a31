#pragma once

#include <cstdint>
#include <string>

namespace framework {

// Screen geometry in physical pixels of the global screen space, the unit that window
// positions, outer sizes and monitor work areas share.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const PhysicalRect&) const = default;

    bool contains(double x, double y) const {
        return x >= position.x && y >= position.y &&
               x < static_cast<double>(position.x) + size.width &&
               y < static_cast<double>(position.y) + size.height;
    }
};

struct Monitor {
    std::string name;
    PhysicalRect bounds;    // the whole screen of this monitor
    PhysicalRect work_area; // the part that panels and docks leave free
    double scale_factor = 1.0;
};

} // namespace framework

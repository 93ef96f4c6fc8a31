/*
 * Turns positions, sizes and monitors into the JSON objects that pages receive; a monitor reuses
 * the position and size forms for both its bounds and its work area.
 */
#pragma once

#include "framework/geometry.hpp"
#include "framework/result.hpp"

#include <nlohmann/json.hpp>

namespace framework {

inline nlohmann::json to_json(PhysicalPosition p) {
    return {{"x", p.x}, {"y", p.y}};
}
inline nlohmann::json to_json(PhysicalSize s) {
    return {{"width", s.width}, {"height", s.height}};
}
inline nlohmann::json to_json(const Monitor& m) {
    return {{"name", m.name},
            {"position", to_json(m.bounds.position)},
            {"size", to_json(m.bounds.size)},
            {"workArea",
             {{"position", to_json(m.work_area.position)}, {"size", to_json(m.work_area.size)}}},
            {"scaleFactor", m.scale_factor}};
}

// An error is passed on unchanged, so `to_json` runs only on a value that is there.
template <typename T> Result<nlohmann::json> json_result(const Result<T>& result) {
    if (!result.has_value()) {
        return result.error();
    }
    return nlohmann::json(to_json(result.value()));
}

} // namespace framework

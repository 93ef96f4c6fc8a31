#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace lumvo::backend {

// Deepest nesting of arrays and objects accepted from outside. Copying, comparing and
// serialising a JSON value recurse once per level, so a value nested a hundred thousand
// levels deep (a few hundred kilobytes of brackets) would overflow a thread's stack.
// Nothing a client sends legitimately comes near this.
inline constexpr std::size_t max_json_depth = 64;

// True when no array or object in `text` lies more than `max_depth` levels deep (brackets
// inside strings do not count). Looks only at brackets, quotes and escapes, so it also
// answers for text that is not valid JSON.
bool json_depth_within(std::string_view text, std::size_t max_depth = max_json_depth);

// Parses JSON that came from outside: a discarded value when `text` is not JSON or is
// nested deeper than max_json_depth, so every caller's "not JSON" answer covers both.
template <typename Json = nlohmann::json> Json parse_outside_json(std::string_view text) {
    if (!json_depth_within(text))
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

} // namespace lumvo::backend

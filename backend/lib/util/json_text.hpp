#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumvo::backend {

// JSON written straight into a string, for replies on hot routes whose shape is fixed: no
// tree of values to build and free per request. Every piece comes out exactly as
// nlohmann::json's dump(-1, ' ', false, replace) writes it, so a reply is the same bytes
// whichever way it was built (members must still be written in the tree's order, by name).
namespace json_text {

// `value` as a JSON string, quotes included.
void append_string(std::string& out, std::string_view value);
inline void append_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}
inline void append_null(std::string& out) {
    out += "null";
}
void append_integer(std::string& out, std::int64_t value);

} // namespace json_text
} // namespace lumvo::backend

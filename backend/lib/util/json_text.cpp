#include "util/json_text.hpp"

#include <nlohmann/json.hpp>

namespace lumvo::backend::json_text {

void append_string(std::string& out, std::string_view value) {
    bool plain = true;
    for (unsigned char c : value)
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
    if (!plain) {
        // Escapes and non-ASCII text (checked and, where invalid, replaced) are rare here:
        // the library writes those.
        out += nlohmann::json(std::string(value))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += value;
    out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}

} // namespace lumvo::backend::json_text

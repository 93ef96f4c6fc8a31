#pragma once

#include <string_view>

namespace lumvo::backend {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF). Text that goes into JSON must pass: nlohmann::json throws on anything else.
bool is_valid_utf8(std::string_view text);

} // namespace lumvo::backend

#pragma once

#include <string>
#include <string_view>

namespace lumvo::backend {

// Escapes & < > " ' so a value is safe as HTML or XML text and in quoted attributes.
std::string escape_markup(std::string_view text);

} // namespace lumvo::backend

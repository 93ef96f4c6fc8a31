#pragma once

#include <string>
#include <string_view>

namespace lumvo::backend::html {

// Escapes & < > " ' so a value is safe in text and in quoted attributes.
std::string escape(std::string_view text);
// A whole page around `body` (already markup), with the site's style sheet.
std::string page(std::string_view title, std::string_view body);

} // namespace lumvo::backend::html

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace embed_assets {

// The text of every non-empty inline script element of an HTML page (script elements
// with a src attribute load a file instead and are left out).
std::vector<std::string> inline_script_texts(std::string_view page);

} // namespace embed_assets

#pragma once

#include <string>
#include <string_view>

namespace framework {

// The document-start script of every page of window `label`: the `__BRIDGE__` global.
std::string make_bridge_script(std::string_view label, std::string_view url_scheme);

} // namespace framework

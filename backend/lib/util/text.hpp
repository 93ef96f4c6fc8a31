#pragma once

#include <string_view>

namespace lumvo::backend {

// `text` without the spaces, tabs and line breaks at either end.
std::string_view trim_white_space(std::string_view text);

} // namespace lumvo::backend

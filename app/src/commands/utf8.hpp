#pragma once

#include <string>
#include <string_view>

namespace lumvo {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by one U+FFFD, as the
// Unicode Standard recommends; valid text comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace lumvo

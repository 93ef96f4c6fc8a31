/*
 * The result is a view into the caller's characters, so it must not outlive them.
 */
#include "util/text.hpp"

namespace lumvo::backend {

std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view white_space = " \t\r\n";
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos)
        return {};
    // For " ab " first is 1 and last is 2, giving length 2.
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

} // namespace lumvo::backend

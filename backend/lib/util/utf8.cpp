/*
 * Walks the text one sequence at a time: the lead byte fixes the length and the range of the
 * second byte, and later bytes need only be 0x80 to 0xBF. Empty text is valid.
 */
#include "util/utf8.hpp"

namespace lumvo::backend {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;  // range of the second byte, which rules out overlong
        unsigned char high = 0xBF; // forms, surrogates and code points past U+10FFFF
        // 0xC0 and 0xC1 could only encode values below 0x80, so they fall through to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            // ED A0 80 would be the surrogate U+D800; the limit 0x9F stops it.
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end before its remaining bytes are read.
        if (text.size() - i < length)
            return false;
        auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace lumvo::backend

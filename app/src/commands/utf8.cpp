/*
 * Checks whether bytes are well-formed UTF-8 and repairs them where they are not. Both public
 * functions walk from the start and let one helper judge each position: the sign of its result
 * tells good from bad, its magnitude how far to advance. The result is never zero, so both loops
 * end.
 */
#include "utf8.hpp"

#include <cstdint>

namespace lumvo {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or of the maximal ill-formed prefix
// there as a negative number (at least one byte).
int sequence_length(std::string_view bytes, std::size_t at) {
    // The lead byte is read unchecked, so `at` must lie inside `bytes`; both callers' loop
    // conditions ensure it.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    // Only the second byte's range depends on the lead; later bytes always span 0x80 to 0xBF.
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            second_low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            second_high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        // Stray continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a sequence.
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (at + static_cast<std::size_t>(i) >= bytes.size()) {
            return -i;
        }
        const std::uint8_t low = i == 1 ? second_low : 0x80;
        const std::uint8_t high = i == 1 ? second_high : 0xBF;
        if (byte(static_cast<std::size_t>(i)) < low || byte(static_cast<std::size_t>(i)) > high) {
            // The offending byte is not counted, so it is judged again as a lead: E2 41 gives -1,
            // and the "A" survives.
            return -i;
        }
    }
    return length;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = sequence_length(bytes, at);
        if (length < 0) {
            return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    // Only a starting size: one bad byte becomes three, so the text can outgrow it.
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const int length = sequence_length(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            text.append(replacement_character);
            at += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

} // namespace lumvo

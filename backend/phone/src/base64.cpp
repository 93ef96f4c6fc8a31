/*
 * Decodes base64 text in three steps: white space is dropped, padding and length are settled, then
 * each character adds six bits and whole bytes are taken off the top.
 */
#include "base64.hpp"

namespace lumvo::phone {

lumvo::Result<Bytes> base64_decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
            compact.push_back(c);
        }
    }
    // Padding is removed only when it completes a group of four: "QQ==" becomes "QQ", but "QQ="
    // keeps its sign and fails below as an unexpected character.
    if (compact.size() % 4 == 0) {
        for (int i = 0; i < 2 && !compact.empty() && compact.back() == '='; ++i) {
            compact.pop_back();
        }
    }
    // One character left over holds six bits, too few for a byte.
    if (compact.size() % 4 == 1) {
        return lumvo::make_error("invalid base64: wrong length");
    }
    const auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    Bytes bytes;
    bytes.reserve(compact.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : compact) {
        const int value = value_of(c);
        if (value < 0) {
            return lumvo::make_error("invalid base64: unexpected character");
        }
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // For "QQ" the 12 bits are 010000 010000: the top eight give 0x41, and the last four are
        // dropped unchecked.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

} // namespace lumvo::phone

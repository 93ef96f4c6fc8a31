#include "framework/assets.hpp"

#include <optional>

namespace framework {

namespace {

std::optional<unsigned char> hex_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned char>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned char>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<unsigned char>(digit - 'A' + 10);
    }
    return std::nullopt;
}

// "%XX" becomes its byte; a "%" that does not start a valid escape stays as it is.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            auto high = hex_value(text[index + 1]);
            auto low = hex_value(text[index + 2]);
            if (high && low) {
                bytes.push_back(static_cast<char>((*high << 4) | *low));
                index += 2;
                continue;
            }
        }
        bytes.push_back(text[index]);
    }
    return bytes;
}

// The range a continuation byte may take right after `lead` (Unicode table 3-7); later
// continuation bytes always take 0x80..0xBF.
struct ByteRange {
    unsigned char low;
    unsigned char high;
};

std::optional<std::pair<std::size_t, ByteRange>> utf8_sequence(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return std::pair<std::size_t, ByteRange>{2, {0x80, 0xBF}};
    }
    if (lead == 0xE0) {
        return std::pair<std::size_t, ByteRange>{3, {0xA0, 0xBF}};
    }
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        return std::pair<std::size_t, ByteRange>{3, {0x80, 0xBF}};
    }
    if (lead == 0xED) {
        return std::pair<std::size_t, ByteRange>{3, {0x80, 0x9F}};
    }
    if (lead == 0xF0) {
        return std::pair<std::size_t, ByteRange>{4, {0x90, 0xBF}};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return std::pair<std::size_t, ByteRange>{4, {0x80, 0xBF}};
    }
    if (lead == 0xF4) {
        return std::pair<std::size_t, ByteRange>{4, {0x80, 0x8F}};
    }
    return std::nullopt;
}

// Replaces every ill-formed sequence by U+FFFD, one per maximal ill-formed subpart, as
// text decoders on the web do.
std::string replace_invalid_utf8(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t index = 0;
    while (index < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[index]);
        if (lead < 0x80) {
            text.push_back(bytes[index]);
            ++index;
            continue;
        }
        auto sequence = utf8_sequence(lead);
        if (!sequence) {
            text += replacement;
            ++index;
            continue;
        }
        auto [length, first_range] = *sequence;
        std::size_t valid = 1;
        while (valid < length && index + valid < bytes.size()) {
            auto byte = static_cast<unsigned char>(bytes[index + valid]);
            ByteRange range = valid == 1 ? first_range : ByteRange{0x80, 0xBF};
            if (byte < range.low || byte > range.high) {
                break;
            }
            ++valid;
        }
        if (valid == length) {
            text.append(bytes.substr(index, length));
        } else {
            text += replacement;
        }
        index += valid;
    }
    return text;
}

} // namespace

std::vector<std::string> asset_key_candidates(std::string_view request_path) {
    // A webview hands the scheme handler the path alone, but callers that pass a whole
    // request target must not have its query or fragment taken for part of the name.
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string name = replace_invalid_utf8(percent_decode(path));
    if (name.starts_with('/')) {
        name.erase(0, 1);
    }
    if (name.empty()) {
        name = "index.html";
    }
    return {"/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"};
}

} // namespace framework

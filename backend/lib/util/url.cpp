/*
 * Takes request targets and query strings apart and converts between raw and percent-encoded text.
 * A query is cut at its separators first and each name and value decoded afterwards, so an encoded
 * "%26" or "%3D" stays part of its value. Splitting returns views into the caller's text, while
 * decoding and encoding build new strings.
 */
#include "util/url.hpp"

#include <cctype>

namespace lumvo::backend {

// Cuts at the first "?", so later ones stay in the query; "/a" and "/a?" both give an empty query.
Target split_target(std::string_view target) {
    auto q = target.find('?');
    if (q == std::string_view::npos)
        return {std::string(target), {}};
    return {std::string(target.substr(0, q)), std::string(target.substr(q + 1))};
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses it
            // before text[i + 1] is read.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            auto hex = [](char h) {
                return std::isdigit(static_cast<unsigned char>(h))
                           ? h - '0'
                           : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10;
            };
            // "%2F" gives 2 * 16 + 15 = 47, which is "/".
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string percent_encode(std::string_view text, bool (*keep)(unsigned char)) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 0x80 up index `digits` correctly: 0xE9 gives 14 and 9, written
    // "%E9".
    for (unsigned char c : text) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string percent_encode_component(std::string_view text) {
    return percent_encode(text, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' ||
               c == '*' || c == '\'' || c == '(' || c == ')';
    });
}

std::vector<std::pair<std::string_view, std::string_view>> split_query(std::string_view query) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // Without a further "&" the rest becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        auto eq = pair.find('=');
        // "a=b=c" gives "a" and "b=c"; "a" and "a=" both give an empty value.
        pairs.emplace_back(pair.substr(0, eq),
                           eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    return pairs;
}

std::optional<QueryParams> parse_query(std::string_view query, bool plus_is_space) {
    QueryParams params;
    for (auto [raw_name, raw_value] : split_query(query)) {
        auto name = percent_decode(raw_name, plus_is_space);
        auto value = percent_decode(raw_value, plus_is_space);
        if (!name || !value)
            return std::nullopt;
        params.emplace_back(std::move(*name), std::move(*value));
    }
    return params;
}

// With a repeated name the earliest value wins; names compare exactly, including case.
std::optional<std::string> first_param(const QueryParams& params, std::string_view name) {
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace lumvo::backend

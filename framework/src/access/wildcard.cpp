#include "wildcard.hpp"

namespace framework::access {

namespace {

// Greedy match with one backtracking point: the text after the last "*" seen so far.
// Linear in practice and never exponential, whatever the pattern.
bool match_star(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

Wildcard::Wildcard(std::string pattern)
    : m_pattern(std::move(pattern)), m_literal(m_pattern.find('*') == std::string::npos) {}

bool Wildcard::matches(std::string_view text) const {
    return m_literal ? text == m_pattern : match_star(m_pattern, text);
}

bool wildcard_matches(std::string_view pattern, std::string_view text) {
    if (!pattern.empty() && pattern.front() == '*' && !text.empty() && text.front() == '.') {
        return false;
    }
    return match_star(pattern, text);
}

} // namespace framework::access

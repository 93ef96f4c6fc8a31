#pragma once

#include <string>
#include <string_view>

namespace framework::access {

// A pattern in which "*" stands for any run of characters (also none) and every other
// character stands for itself. Window labels, webview labels and URL patterns use it.
class Wildcard {
  public:
    explicit Wildcard(std::string pattern);

    bool matches(std::string_view text) const;
    const std::string& pattern() const { return m_pattern; }

  private:
    std::string m_pattern;
    bool m_literal;
};

// The same rule for one path component, where a leading "*" never matches a leading ".".
bool wildcard_matches(std::string_view pattern, std::string_view text);

} // namespace framework::access

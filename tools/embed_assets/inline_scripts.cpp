/*
 * Scans a page for script elements by plain text search instead of building a document tree. Tags
 * are found in a lowercase copy, while attributes and bodies are cut from the original page at the
 * same offsets, so script text keeps its case.
 */
#include "inline_scripts.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace embed_assets {

namespace {

// Converts byte by byte and so keeps the length, which lets offsets in the copy index the page.
std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The position of the ">" that closes a start tag beginning at `from`, skipping quoted
// attribute values that may themselves contain ">".
std::size_t end_of_start_tag(std::string_view page, std::size_t from) {
    // Holds the open quote character, or 0 outside quotes; the other kind of quote inside a value
    // is ignored.
    char quote = 0;
    for (std::size_t index = from; index < page.size(); ++index) {
        char c = page[index];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return index;
        }
    }
    return std::string_view::npos;
}

bool is_tag_name_end(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '>' || c == '/';
}

} // namespace

std::vector<std::string> inline_script_texts(std::string_view page) {
    // The leading group demands a separator, so data-src does not count as src, while a bare src
    // without a value does.
    static const std::regex src_attribute(R"((^|[\s/])src\s*(=|[\s/>]|$))",
                                          std::regex::icase | std::regex::ECMAScript);
    const std::string lower = lowercase(page);
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        // Skips the 7 characters of "<script"; a longer name such as "<scripts" is then passed
        // over.
        std::size_t name_end = at + 7;
        if (name_end >= lower.size() || !is_tag_name_end(lower[name_end])) {
            at = name_end;
            continue;
        }
        std::size_t tag_end = end_of_start_tag(page, name_end);
        if (tag_end == std::string_view::npos) {
            break;
        }
        std::size_t close = lower.find("</script", tag_end + 1);
        // An unclosed script runs to the end of the page.
        if (close == std::string::npos) {
            close = lower.size();
        }
        std::string attributes(page.substr(name_end, tag_end - name_end));
        // For "<script>a</script>", tag_end is 7 and close is 9, giving one character from offset
        // 8.
        std::string body(page.substr(tag_end + 1, close - tag_end - 1));
        if (!body.empty() && !std::regex_search(attributes, src_attribute)) {
            scripts.push_back(std::move(body));
        }
        at = close;
    }
    return scripts;
}

} // namespace embed_assets

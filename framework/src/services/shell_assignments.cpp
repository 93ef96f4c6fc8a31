/*
 * Reads values from text made of KEY=value lines without running a shell. `shell_assignment` walks
 * the lines, skips blanks and comments, and passes the text after the first '=' to `unquote`.
 * Variables are not expanded, so "$HOME" reaches the caller as written.
 */
#include "services/shell_assignments.hpp"

#include <fstream>
#include <iterator>

namespace framework {

namespace {

// Inside double quotes a backslash escapes only these, as in the shell.
bool escapable_in_double_quotes(char c) {
    return c == '"' || c == '\\' || c == '$' || c == '`';
}

// `quote` holds the open quote character, or 0 outside quotes, so quoted and bare pieces run
// together: "a b"'c' gives a b and c as one value. Single quotes keep backslashes as they are.
std::string unquote(std::string_view raw) {
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < raw.size() &&
                   (quote == 0 || escapable_in_double_quotes(raw[i + 1]))) {
            // Takes the escaped character as it is and steps over it, so an escaped quote does not
            // close the string. A backslash at the very end is kept.
            value += raw[++i];
        } else {
            value += c;
        }
    }
    return value;
}

} // namespace

std::optional<std::string> shell_assignment(std::string_view content, std::string_view key) {
    std::optional<std::string> found;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#') {
            continue;
        }
        line.remove_prefix(start);
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        // The text before '=' must equal the key exactly; "export KEY=x" and "KEY =x" do not
        // match.
        if (equals != std::string_view::npos && line.substr(0, equals) == key) {
            // A later assignment wins, as it would when the file is sourced.
            found = unquote(line.substr(equals + 1));
        }
    }
    return found;
}

std::optional<std::string> read_small_file(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace framework

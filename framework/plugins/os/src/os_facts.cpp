/*
 * Turns raw system strings (a machine name, os-release text and locale variables) into the values
 * pages are given, with the caller supplying the input so that no function here touches a file or
 * the environment.
 */
#include "framework/plugins/os_plugin.hpp"

#include <sstream>

namespace framework::plugins::os_facts {

std::string architecture(std::string_view machine) {
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return "x86";
    if (machine == "arm64")
        return "aarch64";
    // A search limited to position 0 is a prefix test: "armv7l" becomes "arm", while "arm64" has
    // already returned above.
    if (machine.rfind("armv", 0) == 0)
        return "arm";
    return std::string(machine);
}

std::optional<std::string> release_version(std::string_view os_release) {
    std::istringstream lines{std::string(os_release)};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("VERSION_ID=", 0) != 0)
            continue;
        auto value = line.substr(11);
        // Quotes are stripped just as a matching pair, so "12" in quotes becomes 12. The size
        // check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> locale_tag(const char* lc_all, const char* lc_messages,
                                      const char* lang) {
    for (const char* candidate : {lc_all, lc_messages, lang}) {
        if (candidate == nullptr || *candidate == '\0')
            continue;
        std::string value(candidate);
        value = value.substr(0, value.find_first_of(".@"));
        // The first non-empty variable decides, so LC_ALL=C gives no tag even when LANG names a
        // language.
        if (value == "C" || value == "POSIX" || value.empty())
            return std::nullopt;
        for (auto& c : value) {
            if (c == '_')
                c = '-';
        }
        return value;
    }
    return std::nullopt;
}

} // namespace framework::plugins::os_facts

/*
 * Answers with what the host system says about itself: a JSON object built from three HostInfo
 * queries. The platform goes out as received, while the name and the version may be absent and
 * pass through device_name and os_version_text first. Those two depend on nothing but their
 * argument, so they can be checked without a real host.
 */
#include "device_info.hpp"

#include "commands.hpp"
#include "utf8.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumvo {

namespace {

constexpr const char* fallback_name = "Mac";
constexpr const char* unknown_version = "Unknown";

std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view white_space = " \t\n\v\f\r";
    const std::size_t start = text.find_first_not_of(white_space);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(white_space) - start + 1);
}

// One part of a version: an optional "+", then decimal digits, fitting 64 bits.
std::optional<std::uint64_t> version_number(std::string_view part) {
    // std::from_chars accepts no leading plus, so one is taken off here; a second one, as in
    // "++1", still fails.
    if (part.starts_with('+')) {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // Digits must fill the whole part: "12a" stops early at "a", and a number above 64 bits
    // reports an error.
    if (error != std::errc() || end != part.data() + part.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> three_part_version(std::string_view text) {
    text = trim_white_space(text);
    // Only one closing dot is forgiven: "12." reads as "12", but "12.." leaves an empty last part
    // and is refused.
    if (text.ends_with('.')) {
        text.remove_suffix(1);
    }
    std::vector<std::uint64_t> numbers;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        // At the last part dot is npos, and substr cuts the oversized length down to what remains.
        const auto number = version_number(text.substr(start, dot - start));
        if (!number || numbers.size() == 3) {
            return std::nullopt;
        }
        numbers.push_back(*number);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // Missing parts become zero, so "14.5" gives "14.5.0".
    numbers.resize(3, 0);
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

} // namespace

std::string device_name(const std::optional<std::string>& host_name) {
    // By default nlohmann's dump throws on a string that is not UTF-8, so such a name must not
    // enter the reply.
    if (!host_name || !is_valid_utf8(*host_name)) {
        return fallback_name;
    }
    return *host_name;
}

std::string os_version_text(const std::optional<std::string>& version) {
    if (!version || version->empty()) {
        return unknown_version;
    }
    return three_part_version(*version).value_or(*version);
}

nlohmann::json device_info(framework::platform::HostInfo& host) {
    // The keys happen to sort into the order the reply promises: name, platform, version.
    nlohmann::json info = nlohmann::json::object();
    info["name"] = device_name(host.host_name());
    info["platform"] = host.platform();
    info["version"] = os_version_text(host.os_version());
    return info;
}

namespace commands {

void get_device_info(framework::platform::HostInfo& host, framework::Responder& responder) {
    responder.resolve(device_info(host));
}

} // namespace commands

} // namespace lumvo

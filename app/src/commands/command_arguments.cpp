/*
 * Reads a command's arguments out of an invocation and reports bad ones as errors naming the
 * command and the key. Strings go straight to the framework's reader, while byte sequences come
 * either from the raw request body or from a JSON array of numbers.
 */
#include "command_arguments.hpp"

#include <cstdint>

namespace lumvo {

CommandArguments::CommandArguments(std::string_view command, framework::Invocation& call)
    : m_command(command), m_call(call) {}

framework::Arguments CommandArguments::reader() const {
    return framework::Arguments(m_call, m_command, framework::ArgumentWording::Described);
}

framework::Result<std::string> CommandArguments::string(std::string_view key) const {
    return reader().string(key);
}

framework::Result<framework::Bytes> CommandArguments::byte_sequence(std::string_view key) {
    // The body counts only if the key is absent; a key that is present wins. The bytes are moved
    // out, so they can be taken only once.
    if (m_call.args.is_object() && !m_call.args.contains(key) && !m_call.body.empty()) {
        return std::move(m_call.body);
    }
    const auto arguments = reader();
    FRAMEWORK_TRY(value, arguments.member(key, "a sequence"));
    if (!value->is_array()) {
        return arguments.wrong_type(key, *value, "a sequence");
    }
    framework::Bytes bytes;
    bytes.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_number_integer()) {
            return arguments.wrong_type(key, element, "u8");
        }
        // Read by stored sign, because a huge unsigned number read as signed could turn negative.
        // 255 passes; 256 and -1 are refused rather than cut down to a byte.
        const bool is_byte = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                          : element.get<std::int64_t>() >= 0 &&
                                                                element.get<std::int64_t>() <= 255;
        if (!is_byte) {
            return arguments.invalid(key, "invalid value: " + describe_json_value(element) +
                                              ", expected u8");
        }
        bytes.push_back(element.get<std::uint8_t>());
    }
    return bytes;
}

} // namespace lumvo

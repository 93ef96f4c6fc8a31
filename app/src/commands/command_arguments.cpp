#include "command_arguments.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace lumvo {

namespace {

void append_code_point_escape(std::string& out, unsigned code_point) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", code_point);
    out += buffer;
}

// The text in double quotes, with quotes, backslashes and control characters (C0, DEL
// and C1) escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                append_code_point_escape(out, byte);
            } else if (byte == 0xC2 && i + 1 < text.size() &&
                       static_cast<std::uint8_t>(text[i + 1]) <= 0x9F &&
                       static_cast<std::uint8_t>(text[i + 1]) >= 0x80) {
                append_code_point_escape(out, static_cast<std::uint8_t>(text[++i]));
            } else {
                out += text[i];
            }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same number, always in plain decimal and
// always with a decimal point.
std::string float_text(double value) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (text.find('.') == std::string::npos &&
        text.find_first_of("0123456789") != std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string reason_invalid_type(const nlohmann::json& found, std::string_view wanted) {
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(wanted);
}

} // namespace

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
        return "string " + quoted(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
        return "sequence";
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "map";
}

CommandArguments::CommandArguments(std::string_view command, framework::Invocation& call)
    : m_command(command), m_call(call) {}

framework::Error CommandArguments::invalid(std::string_view key, const std::string& reason) const {
    return framework::Error{"invalid args `" + std::string(key) + "` for command `" + m_command +
                            "`: " + reason};
}

framework::Result<const nlohmann::json*> CommandArguments::member(std::string_view key) const {
    // A page that sends a byte buffer in place of the argument object has sent no keys:
    // the bridge hands such a call over with null arguments and the bytes as its body.
    if (m_call.args.is_null() && !m_call.body.empty()) {
        return invalid(key, "command " + m_command + " expected a value for key " +
                                std::string(key) + " but the IPC call used a bytes payload");
    }
    if (m_call.args.is_object()) {
        const auto found = m_call.args.find(key);
        if (found != m_call.args.end()) {
            return &*found;
        }
    }
    return invalid(key, "command " + m_command + " missing required key " + std::string(key));
}

framework::Result<std::string> CommandArguments::string(std::string_view key) const {
    FRAMEWORK_TRY(found, member(key));
    const nlohmann::json& value = *found;
    if (!value.is_string()) {
        return invalid(key, reason_invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

framework::Result<framework::Bytes> CommandArguments::byte_sequence(std::string_view key) {
    if (m_call.args.is_object() && !m_call.args.contains(key) && !m_call.body.empty()) {
        return std::move(m_call.body);
    }
    FRAMEWORK_TRY(found, member(key));
    const nlohmann::json& value = *found;
    if (!value.is_array()) {
        return invalid(key, reason_invalid_type(value, "a sequence"));
    }
    framework::Bytes bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_number_integer()) {
            return invalid(key, reason_invalid_type(element, "u8"));
        }
        const bool is_byte = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                          : element.get<std::int64_t>() >= 0 &&
                                                                element.get<std::int64_t>() <= 255;
        if (!is_byte) {
            return invalid(key, "invalid value: " + describe_json_value(element) + ", expected u8");
        }
        bytes.push_back(element.get<std::uint8_t>());
    }
    return bytes;
}

} // namespace lumvo

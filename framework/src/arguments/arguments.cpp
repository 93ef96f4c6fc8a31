/*
 * Reads typed values out of a call's JSON arguments and words the errors for those that are absent
 * or of the wrong kind. The lookup in find decides what counts as absent, and member adds the
 * errors a required key needs. The typed readers build on these two, check the JSON type and only
 * then convert. The wording chosen at construction affects both the messages and whether a null is
 * seen as a value, so the readers for optional keys test for null themselves.
 */
#include "framework/arguments.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace framework {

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
        // Plain char may be signed, so the comparisons below need the unsigned value.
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
                // Other bytes, including those of longer UTF-8 sequences, are copied one by one
                // and so stay intact.
                out += text[i];
            }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same number, always in plain decimal and
// always with a decimal point.
std::string float_text(double value) {
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need over 320 places after it.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
    // 5.0 comes out as "5" and becomes "5.0", which keeps it distinct from an integer. "inf" and
    // "nan" hold no digit and are left alone.
    if (text.find('.') == std::string::npos &&
        text.find_first_of("0123456789") != std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

// Names the kind of a value and, for scalars, its content: 5 gives integer `5` and 5.0 gives
// floating point `5.0`. Containers are named only by kind, so a message does not grow with their
// size.
std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // Signed and unsigned storage are separate types in the JSON library; each is read in its own
    // width so that large unsigned values keep their digits.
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

Arguments::Arguments(const nlohmann::json& args, std::string_view command, ArgumentWording wording)
    : m_args(args), m_command(command), m_wording(wording) {}

// The bytes flag needs both null arguments and a non-empty body. A call with neither arguments nor
// body is reported as lacking the key instead.
Arguments::Arguments(const Invocation& call, std::string_view command, ArgumentWording wording)
    : m_args(call.args), m_command(command), m_wording(wording),
      m_bytes_in_place_of_arguments(call.args.is_null() && !call.body.empty()) {}

// Returns a pointer into m_args rather than a copy, or nullptr when the arguments are not an
// object. With the Described wording the result may point to a JSON null, which callers must
// expect.
const nlohmann::json* Arguments::find(std::string_view key) const {
    if (!m_args.is_object())
        return nullptr;
    auto it = m_args.find(key);
    if (it == m_args.end())
        return nullptr;
    // Only a surface that describes values tells a null apart from an absent key.
    if (it->is_null() && m_wording != ArgumentWording::Described)
        return nullptr;
    return &*it;
}

// All errors of this class pass through here and share one prefix, such as: invalid args `path`
// for command `open`: expected a string.
Error Arguments::invalid(std::string_view key, const std::string& reason) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + m_command +
                      "`: " + reason);
}

// Only the Expected wording mentions the wanted type; the others name the missing key.
Error Arguments::missing(std::string_view key, std::string_view wanted) const {
    if (m_wording == ArgumentWording::Expected)
        return invalid(key, "expected " + std::string(wanted));
    return invalid(key, "command " + m_command + " missing required key " + std::string(key));
}

// Only the Described wording shows the value that was found, for example: invalid type: integer
// `5`, expected a string.
Error Arguments::wrong_type(std::string_view key, const nlohmann::json& found,
                            std::string_view wanted) const {
    if (m_wording == ArgumentWording::Described)
        return invalid(key, "invalid type: " + describe_json_value(found) + ", expected " +
                                std::string(wanted));
    return invalid(key, "expected " + std::string(wanted));
}

// On success the pointer is not null, but under the Described wording the value may be a JSON
// null. The type check in the caller then rejects it as a wrong type.
Result<const nlohmann::json*> Arguments::member(std::string_view key,
                                                std::string_view wanted) const {
    // A page that sends a byte buffer in place of the argument object has sent no keys:
    // the bridge hands such a call over with null arguments and the bytes as its body.
    if (m_bytes_in_place_of_arguments)
        return invalid(key, "command " + m_command + " expected a value for key " +
                                std::string(key) + " but the IPC call used a bytes payload");
    const auto* value = find(key);
    if (value == nullptr)
        return missing(key, wanted);
    return value;
}

Result<std::string> Arguments::string(std::string_view key) const {
    FRAMEWORK_TRY(value, member(key, "a string"));
    if (!value->is_string())
        return wrong_type(key, *value, "a string");
    return value->get<std::string>();
}

// An absent key and a null both give an empty optional, while a value of another type is still an
// error. Because this uses find and not member, a call that carried bytes also reads as absent.
Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return std::optional<std::string>{};
    if (!value->is_string())
        return wrong_type(key, *value, "a string");
    return std::optional<std::string>{value->get<std::string>()};
}

Result<bool> Arguments::boolean(std::string_view key) const {
    FRAMEWORK_TRY(value, member(key, "a boolean"));
    if (!value->is_boolean())
        return wrong_type(key, *value, "a boolean");
    return value->get<bool>();
}

// The fallback covers an absent key or a null, not a wrong type: the string "true" is an error.
Result<bool> Arguments::flag(std::string_view key, bool fallback) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return fallback;
    if (!value->is_boolean())
        return wrong_type(key, *value, "a boolean");
    return value->get<bool>();
}

Result<std::optional<std::uint64_t>>
Arguments::optional_unsigned_integer(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return std::optional<std::uint64_t>{};
    // The type test accepts signed and unsigned storage but no floating point number, so 5.0 is
    // refused although it is whole. The sign is tested before the conversion to unsigned, which
    // would otherwise turn -1 into a huge number.
    if (!value->is_number_integer() || value->get<std::int64_t>() < 0)
        return wrong_type(key, *value, "a non-negative integer");
    return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

// Adds the requirement to the optional reader, so a wrong type gets that reader's error, and a
// null is reported as a missing key.
Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
    FRAMEWORK_TRY(value, optional_unsigned_integer(key));
    if (!value.has_value())
        return missing(key, "a non-negative integer");
    return *value;
}

Result<std::int64_t> Arguments::integer(std::string_view key) const {
    FRAMEWORK_TRY(value, member(key, "an integer"));
    if (!value->is_number_integer())
        return wrong_type(key, *value, "an integer");
    return value->get<std::int64_t>();
}

// Asks m_args directly because find hides nulls under some wordings, whereas here a null is a
// value like any other and is returned.
Result<nlohmann::json> Arguments::value(std::string_view key) const {
    if (!m_args.is_object() || !m_args.contains(key))
        return missing(key, "a value");
    return m_args.at(std::string(key));
}

// An absent key or a null becomes an empty object, so callers can look up single options without a
// case for "no options".
Result<nlohmann::json> Arguments::options(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return nlohmann::json::object();
    if (!value->is_object())
        return wrong_type(key, *value, "an object");
    return *value;
}

} // namespace framework

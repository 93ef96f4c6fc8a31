/*
 * Converts between wire frames and PhoenixMessage. Text frames are JSON arrays of five members.
 * Binary frames start with a fixed header of one-byte lengths, followed by the fields and then a
 * JSON payload that runs to the end of the frame. A binary client broadcast is rebuilt in the
 * shape of its text form, so later code need not know which kind arrived. Malformed input is
 * reported as an error result.
 */
#include "phoenix_frames.hpp"

#include "util/bounded_json.hpp"

#include <array>
#include <cstddef>

namespace lumvo::backend::realtime {
namespace {

using lumvo::make_error;
using json = nlohmann::ordered_json;

// Null gives an empty optional. Other types are refused, not converted: "1" is kept as text, the
// number 1 is an error.
lumvo::Result<std::optional<std::string>> optional_text(const json& value, const char* what) {
    if (value.is_null()) {
        return std::optional<std::string>{};
    }
    if (!value.is_string()) {
        return make_error(std::string(what) + " must be a string or null");
    }
    return std::optional<std::string>{value.get<std::string>()};
}

json text_or_null(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace

lumvo::Result<PhoenixMessage> parse_text_frame(std::string_view text) {
    json parsed = parse_outside_json<json>(text);
    if (parsed.is_discarded()) {
        return make_error("frame is not JSON");
    }
    if (!parsed.is_array() || parsed.size() != 5) {
        return make_error("frame is not an array of five members");
    }
    LUMVO_TRY(join_ref, optional_text(parsed[0], "join reference"));
    LUMVO_TRY(ref, optional_text(parsed[1], "reference"));
    // Checked first because get<std::string>() throws on any other type.
    if (!parsed[2].is_string() || !parsed[3].is_string()) {
        return make_error("topic and event must be strings");
    }
    PhoenixMessage message;
    message.join_ref = std::move(join_ref);
    message.ref = std::move(ref);
    message.topic = parsed[2].get<std::string>();
    message.event = parsed[3].get<std::string>();
    // The payload may be any JSON value, not only an object, so its readers have to check the type
    // themselves.
    message.payload = std::move(parsed[4]);
    return message;
}

std::string encode_text_frame(const PhoenixMessage& message) {
    json frame = json::array({text_or_null(message.join_ref), text_or_null(message.ref),
                              message.topic, message.event, message.payload});
    // Without the replace handler, dump() throws on text that is not valid UTF-8; with it, the bad
    // bytes become the replacement character.
    return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

lumvo::Result<PhoenixMessage> parse_client_broadcast(std::string_view bytes) {
    // One byte for the kind, five for the field lengths and one for the payload encoding.
    constexpr std::size_t header_size = 7;
    if (bytes.size() < header_size) {
        return make_error("binary frame too short");
    }
    // The cast keeps bytes above 127 from turning negative where char is signed, which would ruin
    // the lengths.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (byte(0) != client_broadcast_kind) {
        return make_error("unsupported binary frame kind");
    }
    // In the order join reference, reference, topic, event, metadata. With lengths 1, 1, 10, 4 and
    // 0 the fields start at offsets 7, 8, 9, 19 and 23, and the payload starts at 23.
    const std::array<std::size_t, 5> lengths{byte(1), byte(2), byte(3), byte(4), byte(5)};
    const unsigned char encoding = byte(6);
    std::size_t offset = header_size;
    std::array<std::string_view, 5> fields;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // `offset` never exceeds the frame size, so this subtraction cannot wrap around. The test
        // must come before the slice, since substr would silently shorten a field that runs past
        // the end.
        if (bytes.size() - offset < lengths[i]) {
            return make_error("binary frame shorter than its header says");
        }
        fields[i] = bytes.substr(offset, lengths[i]);
        offset += lengths[i];
    }
    if (encoding != 1) {
        return make_error("only JSON broadcast payloads are accepted");
    }
    json payload = parse_outside_json<json>(bytes.substr(offset));
    if (payload.is_discarded()) {
        return make_error("broadcast payload is not JSON");
    }
    // The client's own event name goes inside the payload; the outer event set below is always
    // "broadcast", which is what the dispatcher looks for.
    json inner = {{"type", "broadcast"}, {"event", std::string(fields[3])}, {"payload", payload}};
    if (!fields[4].empty()) {
        json meta = parse_outside_json<json>(fields[4]);
        if (meta.is_discarded()) {
            return make_error("broadcast metadata is not JSON");
        }
        inner["meta"] = std::move(meta);
    }
    PhoenixMessage message;
    // A zero length stands for an absent reference, the counterpart of null in a text frame.
    if (!fields[0].empty()) {
        message.join_ref = std::string(fields[0]);
    }
    if (!fields[1].empty()) {
        message.ref = std::string(fields[1]);
    }
    message.topic = std::string(fields[2]);
    message.event = "broadcast";
    message.payload = std::move(inner);
    return message;
}

lumvo::Result<std::string> encode_server_broadcast(std::string_view topic, std::string_view event,
                                                   const json& payload) {
    // Sizes count bytes, not characters. A longer value would be cut to its low eight bits in the
    // header, 256 becoming 0, and the reader would split the frame wrongly.
    if (topic.size() > 255 || event.size() > 255) {
        return make_error("topic or event longer than 255 bytes");
    }
    const std::string body = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string frame;
    // Five header bytes plus the three parts: a topic of 10, an event of 4 and the body {"a":1}
    // make 5 + 10 + 4 + 7 = 26 bytes.
    frame.reserve(5 + topic.size() + event.size() + body.size());
    frame.push_back(static_cast<char>(server_broadcast_kind));
    frame.push_back(static_cast<char>(topic.size()));
    frame.push_back(static_cast<char>(event.size()));
    frame.push_back(0); // no metadata
    frame.push_back(1); // JSON payload
    frame.append(topic);
    frame.append(event);
    // The body has no length field, so it must come last; it extends to the end of the frame.
    frame.append(body);
    return frame;
}

} // namespace lumvo::backend::realtime

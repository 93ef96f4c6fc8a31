#pragma once

#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend::realtime {

// One message of the channel protocol as the serializer "2.0.0" carries it in a text frame:
// [join_ref, ref, topic, event, payload].
struct PhoenixMessage {
    std::optional<std::string> join_ref;
    std::optional<std::string> ref;
    std::string topic;
    std::string event;
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
};

// Binary frame kinds of the serializer: 3 is a broadcast pushed by a client, 4 a broadcast
// sent by the server.
inline constexpr unsigned char client_broadcast_kind = 3;
inline constexpr unsigned char server_broadcast_kind = 4;

lumvo::Result<PhoenixMessage> parse_text_frame(std::string_view text);
std::string encode_text_frame(const PhoenixMessage& message);

// A client broadcast (kind 3) becomes the "broadcast" message the text form would carry:
// payload {type: "broadcast", event, payload} (plus `meta` when the frame has metadata).
// Only JSON payloads are accepted; raw-byte payloads have no text form to pass on.
lumvo::Result<PhoenixMessage> parse_client_broadcast(std::string_view bytes);

// A server broadcast (kind 4) of `payload` under `event` on `topic`, without metadata.
// Fails when the topic or event is longer than one length byte can say.
lumvo::Result<std::string> encode_server_broadcast(std::string_view topic, std::string_view event,
                                                   const nlohmann::ordered_json& payload);

} // namespace lumvo::backend::realtime

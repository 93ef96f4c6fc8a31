#pragma once

#include "realtime_hub.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend::realtime {

// The answer of POST /realtime/v1/api/broadcast: an HTTP status and a JSON body.
struct BroadcastReply {
    unsigned status = 202;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

// Delivers {messages: [{topic, event, payload, private}]} to the topics' members. The bearer
// token (without "Bearer ") is what admits private messages. Every message is checked before
// any is delivered, so a refused request delivers nothing.
BroadcastReply handle_http_broadcast(RealtimeHub& hub, std::string_view body,
                                     const std::optional<std::string>& bearer_token);

} // namespace lumvo::backend::realtime

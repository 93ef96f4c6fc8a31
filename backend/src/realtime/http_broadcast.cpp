/*
 * Turns one HTTP request into hub broadcasts in two passes. The first validates the entries in
 * order, checks channel access against the bearer token's owner and collects normalised copies;
 * the first problem ends the request with its status. Only when the whole list has passed does the
 * second pass hand the copies to the hub.
 */
#include "http_broadcast.hpp"

#include "channel_access.hpp"
#include "util/bounded_json.hpp"

#include <vector>

namespace lumvo::backend::realtime {
namespace {

using json = nlohmann::ordered_json;

BroadcastReply refuse(unsigned status, const std::string& message) {
    // The same text goes under both keys, so a client reading either one finds it.
    return {status, {{"error", message}, {"message", message}}};
}

struct Message {
    std::string topic;
    std::string event;
    json payload;
};

} // namespace

BroadcastReply handle_http_broadcast(RealtimeHub& hub, std::string_view body,
                                     const std::optional<std::string>& bearer_token) {
    const json request = parse_outside_json<json>(body);
    if (request.is_discarded() || !request.is_object()) {
        return refuse(400, "body must be a JSON object");
    }
    auto list = request.find("messages");
    if (list == request.end() || !list->is_array() || list->empty()) {
        return refuse(400, "messages must be a non-empty list");
    }
    // A token that fails verification is not refused here. It leaves `owner` empty, exactly as if
    // none had been sent, and public messages can still pass.
    std::optional<TokenOwner> owner;
    if (bearer_token) {
        owner = hub.authority().verify_access_token(*bearer_token);
    }
    std::vector<Message> accepted;
    for (const json& entry : *list) {
        if (!entry.is_object()) {
            return refuse(400, "each message must be an object");
        }
        auto topic = entry.find("topic");
        auto event = entry.find("event");
        if (topic == entry.end() || !topic->is_string() || topic->get<std::string>().empty() ||
            event == entry.end() || !event->is_string()) {
            return refuse(400, "each message needs a topic and an event");
        }
        auto is_private = entry.find("private");
        if (is_private != entry.end() && !is_private->is_boolean()) {
            return refuse(400, "private must be a boolean");
        }
        // The prefix is optional: "realtime:room" and "room" both become the name "room" for the
        // checks, and the full topic is put together again below.
        std::string name = topic->get<std::string>();
        if (name.starts_with(topic_prefix)) {
            name.erase(0, topic_prefix.size());
        }
        const bool private_message = is_private != entry.end() && is_private->get<bool>();
        if (auto access = check_channel_access(name, private_message, owner); !access.has_value()) {
            // 401 when no valid token came with the request, 403 when its owner is known but not
            // admitted.
            return refuse(owner ? 403 : 401, access.error().message);
        }
        if (auto allowed = check_client_broadcast(name); !allowed.has_value()) {
            return refuse(403, allowed.error().message);
        }
        auto payload = entry.find("payload");
        // A missing payload becomes {}, while an explicit null stays null.
        accepted.push_back({std::string(topic_prefix) + name, event->get<std::string>(),
                            payload == entry.end() ? json::object() : *payload});
    }
    for (const auto& message : accepted) {
        // There is no sending connection here, so the sender key is null where a ChannelSession
        // would pass its own.
        hub.broadcast(message.topic, message.event, message.payload, nullptr);
    }
    // The default BroadcastReply is the success answer: status 202 with an empty object.
    return {};
}

} // namespace lumvo::backend::realtime

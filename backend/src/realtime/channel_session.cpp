/*
 * Runs the server's half of the channel protocol for one connection. An incoming frame is parsed
 * into a PhoenixMessage, logged whether or not it parsed, and then dispatched by topic and event
 * to the join, leave, token or broadcast handling. Membership is kept in two places that must
 * change together: m_joined here, which decides whether a topic's messages are acted on, and the
 * hub, which is told of joins and leaves under m_key. Answers go out as text frames through the
 * Subscriber, as long as it still exists.
 */
#include "channel_session.hpp"

#include "channel_access.hpp"

#include <cstdint>

namespace lumvo::backend::realtime {
namespace {

using json = nlohmann::ordered_json;
using JoinFault = RealtimeControls::JoinFault;

// Anything but a JSON true counts as false: a missing key, a non-object, or a value of another
// type, so {"private": 1} reads as not private.
bool bool_member(const json& object, const char* key) {
    if (!object.is_object()) {
        return false;
    }
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Returns a reference into `object`, or to one static null that outlives the call. Lookups can
// therefore be chained through missing levels, but `object` must stay alive while the result is
// used.
const json& member_or_null(const json& object, const char* key) {
    static const json null_value;
    if (!object.is_object()) {
        return null_value;
    }
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

} // namespace

ChannelSession::ChannelSession(RealtimeHub& hub, std::weak_ptr<Subscriber> connection)
    : m_hub(hub), m_connection(std::move(connection)) {
    // The raw address serves only as this connection's identity towards the hub and in the log; it
    // is not dereferenced here. It is taken once, so it stays the same after the Subscriber has
    // gone. If the pointer has already expired, the key stays null.
    if (auto locked = m_connection.lock()) {
        m_key = locked.get();
    }
}

ChannelSession::~ChannelSession() {
    // Needs the hub to outlive the session. The client gets no phx_close for channels that are
    // still joined at this point.
    m_hub.detach(m_key);
}

void ChannelSession::on_text(std::string_view text) {
    auto message = parse_text_frame(text);
    log_frame("text", text.size(), message);
    // A frame that does not parse ends here: its error is in the log and the client gets no
    // answer.
    if (message.has_value()) {
        handle(message.value());
    }
}

void ChannelSession::on_binary(std::string_view bytes) {
    auto message = parse_client_broadcast(bytes);
    log_frame("binary", bytes.size(), message);
    if (message.has_value()) {
        handle(message.value());
    }
}

void ChannelSession::log_frame(std::string_view opcode, std::size_t size,
                               const lumvo::Result<PhoenixMessage>& message) const {
    // Built in the log's JSON type: the payload is converted once, straight into the record.
    using LogJson = nlohmann::json;
    LogJson record = {{"kind", "realtime_frame"},
                      {"connection", reinterpret_cast<std::uintptr_t>(m_key)},
                      {"opcode", opcode},
                      {"size", size}};
    if (message.has_value()) {
        const PhoenixMessage& m = message.value();
        // Same member order as the text frame. A binary broadcast appears in this form too,
        // because both parsers yield a PhoenixMessage.
        record["frame"] = LogJson::array({m.join_ref ? LogJson(*m.join_ref) : LogJson(nullptr),
                                          m.ref ? LogJson(*m.ref) : LogJson(nullptr), m.topic,
                                          m.event, LogJson(m.payload)});
    } else {
        record["error"] = message.error().message;
    }
    m_hub.log_frame(std::move(record));
}

void ChannelSession::handle(const PhoenixMessage& message) {
    // Messages on the "phoenix" topic need no join and never reach the channel handling below.
    // With heartbeats switched off they are dropped silently, so the client sees a missing reply.
    if (message.topic == "phoenix") {
        if (message.event == "heartbeat" && m_hub.controls().heartbeats_answered()) {
            reply(message, "ok", json::object());
        }
        return;
    }
    // Must come before the membership lookup, since a topic being joined for the first time is not
    // in m_joined yet.
    if (message.event == "phx_join") {
        handle_join(message);
        return;
    }
    auto joined = m_joined.find(message.topic);
    if (joined == m_joined.end()) {
        // Without a ref the client could not match an error to its message, so none is sent.
        if (message.ref) {
            reply(message, "error", {{"reason", "unmatched topic"}});
        }
        return;
    }
    // From here on the topic is known to begin with topic_prefix, because handle_join stores no
    // other; the handlers rely on this when they cut the prefix off. Other events on a joined
    // topic are ignored.
    if (message.event == "phx_leave") {
        handle_leave(message);
    } else if (message.event == "access_token") {
        handle_access_token(message, joined->second);
    } else if (message.event == "broadcast") {
        handle_broadcast(message, joined->second);
    }
}

void ChannelSession::handle_join(const PhoenixMessage& message) {
    // A join of a topic this connection already holds starts that channel over.
    if (m_joined.erase(message.topic) > 0) {
        m_hub.leave(m_key, message.topic);
    }
    auto& controls = m_hub.controls();
    // Tested before Refuse, so when both faults match a topic the join stays unanswered.
    if (controls.join_fault_applies(JoinFault::LeaveUnanswered, message.topic)) {
        return;
    }
    if (controls.join_fault_applies(JoinFault::Refuse, message.topic)) {
        reply(message, "error", {{"reason", "join refused"}});
        return;
    }
    auto connection = m_connection.lock();
    if (!connection) {
        return;
    }
    if (!message.topic.starts_with(topic_prefix)) {
        reply(message, "error", {{"reason", "topic must begin with \"realtime:\""}});
        return;
    }
    // These references point into message.payload or to the shared null, so both remain valid for
    // the whole call.
    const json& config = member_or_null(message.payload, "config");
    const bool is_private = bool_member(config, "private");
    const json& broadcast = member_or_null(config, "broadcast");

    auto bindings = parse_postgres_bindings(member_or_null(config, "postgres_changes"));
    if (!bindings.has_value()) {
        reply(message, "error", {{"reason", bindings.error().message}});
        return;
    }
    // Stays empty when the token is missing, is not a string or fails verification. That alone
    // does not refuse the join; check_channel_access decides with the empty owner.
    std::optional<TokenOwner> owner;
    const json& token = member_or_null(message.payload, "access_token");
    if (token.is_string()) {
        owner = m_hub.authority().verify_access_token(token.get<std::string>());
    }
    const std::string name = message.topic.substr(topic_prefix.size());
    if (auto access = check_channel_access(name, is_private, owner); !access.has_value()) {
        reply(message, "error", {{"reason", access.error().message}});
        return;
    }

    Membership membership;
    membership.topic = message.topic;
    // Falls back to the message's own ref, then to an empty text, so a later phx_close carries the
    // reference the client gave for this join.
    membership.join_ref = message.join_ref.value_or(message.ref.value_or(""));
    membership.self_delivery = bool_member(broadcast, "self");
    membership.is_private = is_private;
    membership.bindings = std::move(bindings).value();
    for (auto& binding : membership.bindings) {
        // The ids must be set before the reply list is built and the membership is moved, so that
        // the client and the hub hold the same ones.
        binding.id = m_hub.next_binding_id();
    }
    // An owner exists only if `token` was a string, so reading it as one cannot throw.
    if (owner) {
        membership.user_id = owner->user_id;
        membership.token_expires_at = owner->expires_at;
        membership.access_token = token.get<std::string>();
    }
    // Built while `membership` still owns its bindings; the move into the hub below would leave
    // nothing to list. A join without bindings gets an empty response object.
    json response = json::object();
    if (!membership.bindings.empty()) {
        response["postgres_changes"] = join_reply_bindings(
            membership.bindings,
            controls.join_fault_applies(JoinFault::MismatchBindings, message.topic));
    }
    m_joined[message.topic] =
        Joined{membership.join_ref, is_private, bool_member(broadcast, "ack")};
    // The hub takes the membership before the "ok" is delivered, so a client that has seen the
    // reply is already registered.
    m_hub.join(connection, std::move(membership));
    reply(message, "ok", std::move(response));
}

void ChannelSession::handle_leave(const PhoenixMessage& message) {
    m_hub.leave(m_key, message.topic);
    m_joined.erase(message.topic);
    reply(message, "ok", json::object());
}

void ChannelSession::handle_access_token(const PhoenixMessage& message, const Joined& joined) {
    const json& token = member_or_null(message.payload, "access_token");
    std::optional<TokenOwner> owner;
    if (token.is_string()) {
        owner = m_hub.authority().verify_access_token(token.get<std::string>());
    }
    const std::string name = message.topic.substr(topic_prefix.size());
    // Only private channels are checked again. A public one survives a bad token, and the hub is
    // then given an empty user, expiry 0 and an empty token. Neither outcome sends a phx_reply.
    if (joined.is_private && !check_channel_access(name, true, owner).has_value()) {
        // The new token no longer admits this connection: the channel ends here.
        end_channel(message.topic);
        return;
    }
    m_hub.update_token(m_key, message.topic, owner ? owner->user_id : std::string(),
                       owner ? owner->expires_at : 0,
                       owner ? token.get<std::string>() : std::string());
}

// Does nothing for a topic that is not joined, so a second call is harmless. `topic` is read again
// after the erase and therefore must not be a reference to the map's own key.
void ChannelSession::end_channel(const std::string& topic) {
    auto joined = m_joined.find(topic);
    if (joined == m_joined.end()) {
        return;
    }
    // Copied because the erase destroys the entry and the push still needs the value.
    const std::string join_ref = joined->second.join_ref;
    m_hub.leave(m_key, topic);
    m_joined.erase(joined);
    push(topic, join_ref, "phx_close", json::object());
}

void ChannelSession::handle_broadcast(const PhoenixMessage& message, const Joined& joined) {
    const json& event = member_or_null(message.payload, "event");
    if (!event.is_string()) {
        return;
    }
    if (auto allowed = check_client_broadcast(message.topic.substr(topic_prefix.size()));
        !allowed.has_value()) {
        if (message.ref) {
            reply(message, "error", {{"reason", allowed.error().message}});
        }
        return;
    }
    // A missing payload is passed on as null. m_key tells the hub which connection sent the
    // message.
    m_hub.broadcast(message.topic, event.get<std::string>(),
                    member_or_null(message.payload, "payload"), m_key);
    // A confirmation takes both the `ack` option from the join and a ref on this message.
    if (joined.ack && message.ref) {
        reply(message, "ok", json::object());
    }
}

void ChannelSession::reply(const PhoenixMessage& request, std::string_view status, json response) {
    PhoenixMessage answer;
    // Both references are echoed unchanged; they are how the client pairs the answer with its
    // request.
    answer.join_ref = request.join_ref;
    answer.ref = request.ref;
    answer.topic = request.topic;
    answer.event = "phx_reply";
    answer.payload = {{"status", status}, {"response", std::move(response)}};
    // If the connection is already gone the answer is dropped without an error.
    if (auto connection = m_connection.lock()) {
        connection->deliver({OutgoingFrame::Kind::Text, encode_text_frame(answer)});
    }
}

void ChannelSession::push(const std::string& topic, const std::string& join_ref, std::string event,
                          json payload) {
    // `ref` stays unset because no request is being answered, so a close goes out as [join_ref,
    // null, topic, "phx_close", {}].
    PhoenixMessage message;
    message.join_ref = join_ref;
    message.topic = topic;
    message.event = std::move(event);
    message.payload = std::move(payload);
    if (auto connection = m_connection.lock()) {
        connection->deliver({OutgoingFrame::Kind::Text, encode_text_frame(message)});
    }
}

} // namespace lumvo::backend::realtime

/*
 * Connects the server's hub to the realtime channels. Store events arrive through the observer
 * methods of Service and leave as channel messages, while sockets and HTTP requests come in
 * through accept_websocket, handle_http and handle_admin, which look the service up with
 * hub.realtime(). start must therefore have registered the service before any of them can do more
 * than close or answer not found. The admin route sets switches in the shared RealtimeControls,
 * and accept_websocket consults them for each upgrade that presents the right key.
 */
#include "realtime/realtime_service.hpp"

#include "api/replies.hpp"
#include "auth/tokens.hpp"
#include "realtime/channel_access.hpp"
#include "realtime/http_broadcast.hpp"
#include "realtime/websocket_session.hpp"
#include "util/bounded_json.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <boost/beast/http/write.hpp>

namespace lumvo::backend::realtime {
namespace {

using json = nlohmann::ordered_json;

std::optional<std::string> bearer_token(const Request& request) {
    auto it = request.find(http::field::authorization);
    if (it == request.end()) {
        return std::nullopt;
    }
    const std::string_view value = it->value();
    constexpr std::string_view prefix = "Bearer ";
    // The size test also turns away a header with nothing after the prefix. The prefix is 7
    // characters, so "Bearer abc" has 10 and yields "abc", while "Bearer " alone yields no token.
    if (value.size() <= prefix.size() || value.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    return std::string(value.substr(prefix.size()));
}

// Answers an upgrade that may not go ahead with a plain HTTP error, then closes.
void refuse_upgrade(TlsStream stream, const Request& request, http::status status,
                    std::string_view code, std::string_view message) {
    struct Refusal {
        TlsStream stream;
        StringResponse response;
    };
    // The write is asynchronous and does not own the stream or the response, so both live in a
    // shared object that the completion handler holds. The request is needed just while the reply
    // is built and may go away once this function returns.
    auto refusal = std::make_shared<Refusal>(
        Refusal{std::move(stream), error_reply(status, request, code, message)});
    refusal->response.keep_alive(false);
    http::async_write(refusal->stream, refusal->response,
                      [refusal](beast::error_code, std::size_t) {
                          beast::error_code ignored;
                          // The socket is closed whether or not the reply could be written.
                          beast::get_lowest_layer(refusal->stream).socket().close(ignored);
                      });
}

// The publishable key, as the `apikey` header or query parameter (the client sends both).
bool publishable_key_matches(const Hub& hub, const Request& request) {
    // A header that is present decides alone: if it is wrong, a correct query parameter does not
    // help. The query is parsed only when the header is absent, and one that cannot be parsed
    // counts as no match.
    if (auto header = request.find("apikey"); header != request.end()) {
        return crypto::constant_time_equal(header->value(), hub.config().anon_key);
    }
    const auto params = parse_query(split_target(request.target()).query);
    if (!params) {
        return false;
    }
    const auto key = first_param(*params, "apikey");
    return key && crypto::constant_time_equal(*key, hub.config().anon_key);
}

// {refuse_join, unanswered_join, mismatch_bindings}: a topic prefix ("" for every topic) or
// null to switch off; {heartbeats, binary_broadcasts}: booleans; {drop_connections: true}.
lumvo::Result<json> apply_controls(RealtimeHub& channels, const json& body) {
    if (!body.is_object()) {
        return lumvo::make_error("body must be a JSON object");
    }
    using JoinFault = RealtimeControls::JoinFault;
    const std::pair<const char*, JoinFault> join_faults[] = {
        {"refuse_join", JoinFault::Refuse},
        {"unanswered_join", JoinFault::LeaveUnanswered},
        {"mismatch_bindings", JoinFault::MismatchBindings},
    };
    // Everything is checked before anything is applied, so a rejected body leaves all switches as
    // they were. A new control needs its check in this first half too, since the second half
    // converts values without testing their type.
    for (const auto& [name, fault] : join_faults) {
        auto it = body.find(name);
        if (it != body.end() && !it->is_null() && !it->is_string()) {
            return lumvo::make_error(std::string(name) + " must be a topic prefix or null");
        }
    }
    for (const char* name : {"refuse_upgrades_ms", "hold_upgrades_ms"}) {
        auto it = body.find(name);
        // The type test comes first because get would throw on a string. Both ends are allowed: 0
        // and 600000 (ten minutes) pass, -1 and 600001 are rejected.
        if (it != body.end() && !it->is_null() &&
            (!it->is_number_integer() || it->get<long long>() < 0 ||
             it->get<long long>() > 600000)) {
            return lumvo::make_error(std::string(name) +
                                     " must be milliseconds (0..600000) or null");
        }
    }
    for (const char* name : {"heartbeats", "binary_broadcasts", "drop_connections"}) {
        auto it = body.find(name);
        // Unlike the controls above, these do not accept null; leaving the key out is the way to
        // keep the current setting.
        if (it != body.end() && !it->is_boolean()) {
            return lumvo::make_error(std::string(name) + " must be a boolean");
        }
    }
    auto& controls = channels.controls();
    for (const auto& [name, fault] : join_faults) {
        if (auto it = body.find(name); it != body.end()) {
            // An absent key leaves the fault as it is, null clears it, and an empty string is a
            // real prefix that matches every topic.
            controls.set_join_fault(fault, it->is_null() ? std::nullopt
                                                         : std::optional(it->get<std::string>()));
        }
    }
    using Upgrade = RealtimeControls::Upgrade;
    for (const auto& [name, kind] : {std::pair{"refuse_upgrades_ms", Upgrade::Refuse},
                                     std::pair{"hold_upgrades_ms", Upgrade::Hold}}) {
        if (auto it = body.find(name); it != body.end()) {
            // Null is passed on as a window of 0 ms.
            controls.set_upgrade_window(
                kind, std::chrono::milliseconds(it->is_null() ? 0 : it->get<long long>()));
        }
    }
    if (auto it = body.find("heartbeats"); it != body.end()) {
        controls.set_heartbeats_answered(it->get<bool>());
    }
    if (auto it = body.find("binary_broadcasts"); it != body.end()) {
        controls.set_binary_broadcasts(it->get<bool>());
    }
    // Counted before the drop, so the reply tells how many connections there were when the request
    // arrived, not how many are left.
    const std::size_t connections = channels.connection_count();
    if (body.value("drop_connections", false)) {
        channels.disconnect_all();
    }
    return json{{"connections", connections}};
}

} // namespace

// Passes itself to the hub as the authority while still under construction, which works because
// the hub's constructor merely stores the reference. The log callback captures the server hub by
// reference, so that hub must outlive the channels.
Service::Service(Hub& hub)
    : m_hub(hub), m_channels(std::make_shared<RealtimeHub>(*this, [&hub](nlohmann::json record) {
          hub.request_log().append(std::move(record));
      })) {}

void Service::on_transfer_inserted(const TransferRecord& record) {
    // The account the row was stored for becomes the receiver_owner that each listener's token is
    // compared with.
    m_channels->notify_transfer_inserted(json(to_json(record)), record.user_id);
}

void Service::on_pairing_wakeup(const std::string& channel_id, std::string_view event) {
    // The null sender means that no member is skipped for lacking self-delivery. For channel id 42
    // the topic is topic_prefix followed by "pair:42".
    m_channels->broadcast(std::string(topic_prefix) + "pair:" + channel_id, "pairing",
                          {{"e", event}}, nullptr);
}

void Service::on_sessions_ended(const std::string& user_id) {
    m_channels->recheck_sessions(user_id);
}

std::optional<TokenOwner> Service::verify_access_token(std::string_view token) const {
    // The full qualification is needed: inside the class the bare name finds this member first,
    // hiding the free function that does the check.
    auto owner = lumvo::backend::verify_access_token(m_hub, token);
    if (!owner) {
        return std::nullopt;
    }
    return TokenOwner{owner->user_id, owner->expires_at};
}

std::shared_ptr<Service> start(Hub& hub, net::io_context&) {
    auto service = std::make_shared<Service>(hub);
    // Observing starts before the service is published, so a client admitted through
    // hub.realtime() does not miss events for want of an observer.
    hub.add_observer(service);
    hub.set_realtime(service);
    return service;
}

bool available() {
    return true;
}

namespace {
// An upgrade's request-log entry: the request as HTTP entries describe it, without a body
// (an upgrade has none), and what became of it.
void log_upgrade(Hub& hub, const Request& request, std::string_view outcome, http::status status,
                 std::chrono::milliseconds held = {}) {
    IncomingRequest described{request, std::nullopt, 0};
    auto entry = nlohmann::json::parse(describe_request(described));
    for (const char* key : {"body", "body_size", "body_truncated", "body_base64"}) {
        entry.erase(key);
    }
    entry["kind"] = "websocket_upgrade";
    entry["outcome"] = outcome;
    entry["status"] = static_cast<int>(status);
    // The field is written just for a positive time, so entries for refused and directly accepted
    // upgrades do not have it.
    if (held.count() > 0) {
        entry["held_ms"] = held.count();
    }
    hub.request_log().append(std::move(entry));
}

void start_session(const std::shared_ptr<Service>& service, TlsStream stream, Request request) {
    // No owner is kept here. The session stays alive through the pointers its pending handlers
    // hold, and run needs it to be in a shared_ptr already because it calls shared_from_this.
    std::make_shared<WebSocketSession>(std::move(stream), service->channels())
        ->run(std::move(request));
}
} // namespace

void accept_websocket(Hub& hub, TlsStream stream, Request request) {
    auto service = hub.realtime();
    // Without a service the connection is closed with no HTTP answer and no log entry.
    if (!service) {
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
        return;
    }
    // The key is tested before the fault windows, so a client with a wrong key gets 401 even while
    // upgrades are being refused or held.
    if (!publishable_key_matches(hub, request)) {
        log_upgrade(hub, request, "refused", http::status::unauthorized);
        refuse_upgrade(std::move(stream), request, http::status::unauthorized, "unauthorized",
                       "The apikey parameter must be the publishable key.");
        return;
    }
    using Upgrade = RealtimeControls::Upgrade;
    const auto now = RealtimeControls::Clock::now();
    const auto [decision, until] = service->channels()->controls().upgrade_decision(now);
    if (decision == Upgrade::Refuse) {
        log_upgrade(hub, request, "refused", http::status::service_unavailable);
        refuse_upgrade(std::move(stream), request, http::status::service_unavailable,
                       "realtime_unavailable", "The realtime service is refusing connections.");
        return;
    }
    if (decision == Upgrade::Hold) {
        // Rounded up so that a short remainder still shows in the log: 0.3 ms left becomes 1,
        // where truncation would give 0 and log_upgrade would omit the field.
        const auto held = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        // Logged before the request is moved away, and so before the handshake runs; the status is
        // the one the upgrade is headed for.
        log_upgrade(hub, request, "held", http::status::switching_protocols, held);
        struct HeldUpgrade {
            TlsStream stream;
            Request request;
            net::steady_timer timer;
        };
        // The executor is taken before the stream is moved into the struct that also needs it for
        // the timer.
        auto executor = stream.get_executor();
        auto parked = std::make_shared<HeldUpgrade>(
            HeldUpgrade{std::move(stream), std::move(request), net::steady_timer(executor)});
        parked->timer.expires_at(until);
        // The handler's copy of parked keeps the timer and the stream alive during the wait;
        // without it the timer would be destroyed on return and the wait cancelled. Until it fires
        // the client gets no answer to its upgrade, because the handshake starts in the session.
        parked->timer.async_wait([service, parked](beast::error_code) {
            start_session(service, std::move(parked->stream), std::move(parked->request));
        });
        return;
    }
    log_upgrade(hub, request, "accepted", http::status::switching_protocols);
    start_session(service, std::move(stream), std::move(request));
}

StringResponse handle_http(Hub& hub, const Request& request) {
    auto service = hub.realtime();
    const auto target = split_target(request.target());
    // The checks run in the order route, method, key, so a wrong path gives 404 whatever the
    // method, and a GET on the right path gives 405 even without a key.
    if (!service || target.path != "/realtime/v1/api/broadcast") {
        return error_reply(http::status::not_found, request, "not_found", "No such route.");
    }
    if (request.method() != http::verb::post) {
        return error_reply(http::status::method_not_allowed, request, "method_not_allowed",
                           "Use POST.");
    }
    if (!publishable_key_matches(hub, request)) {
        return error_reply(http::status::unauthorized, request, "unauthorized",
                           "The apikey must be the publishable key.");
    }
    // The bearer token is optional at this point: a missing or malformed header is passed on as no
    // token, and the broadcast handler decides what that means.
    const BroadcastReply reply =
        handle_http_broadcast(*service->channels(), request.body(), bearer_token(request));
    return json_reply(static_cast<http::status>(reply.status), request, reply.body);
}

} // namespace lumvo::backend::realtime

namespace lumvo::backend::realtime {

StringResponse handle_admin(Hub& hub, const Request& request) {
    auto service = hub.realtime();
    if (!service) {
        return error_reply(http::status::not_found, request, "not_found", "No realtime service.");
    }
    // Reading the count changes nothing; a POST is what applies controls.
    if (request.method() == http::verb::get) {
        return json_reply(http::status::ok, request,
                          {{"connections", service->channels()->connection_count()}});
    }
    if (request.method() != http::verb::post) {
        return error_reply(http::status::method_not_allowed, request, "method_not_allowed",
                           "Use GET or POST.");
    }
    auto applied = apply_controls(*service->channels(),
                                  parse_outside_json<nlohmann::ordered_json>(request.body()));
    // A failure here means that no control was changed, so the caller can correct the body and
    // send it again.
    if (!applied.has_value()) {
        return error_reply(http::status::bad_request, request, "invalid_body",
                           applied.error().message);
    }
    return json_reply(http::status::ok, request, applied.value());
}

} // namespace lumvo::backend::realtime

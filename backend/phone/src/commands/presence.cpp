#include "commands/handlers.hpp"
#include "realtime_client.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"
#include "util/url.hpp"

#include <chrono>
#include <memory>

namespace lumvo::phone::handlers {

namespace {

using backend::iso8601_ms;
using backend::percent_encode_component;
using lumvo::make_error;
using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

std::string presence_channel(const Phone& phone) {
    return "account_presence:" + phone.state.user_id();
}

Result<std::unique_ptr<RealtimeClient>> join_presence(Phone& phone) {
    const Settings& settings = phone.api.settings();
    const UrlParts url = split_url(settings.backend_url);
    auto client = std::make_unique<RealtimeClient>(url.host, url.port, settings.ca_file);
    LUMVO_TRY_VOID(client->connect(settings.anon_key));
    const json config = {{"broadcast", {{"ack", false}, {"self", false}}},
                         {"presence", {{"key", ""}, {"enabled", false}}},
                         {"postgres_changes", json::array()},
                         {"private", true}};
    LUMVO_TRY_VOID(client->join(presence_channel(phone), config, phone.state.access_token()));
    return client;
}

// Reads and answers the connection until `until`.
Result<void> wait_until(RealtimeClient& client, std::chrono::steady_clock::time_point until) {
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        LUMVO_TRY_VOID(client.wait_for(std::chrono::ceil<milliseconds>(until - now)));
    }
    return lumvo::ok();
}

} // namespace

Result<void> presence(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_session());
    const std::string device_id = args.get("device-id", phone.state.device_id());
    if (device_id.empty()) {
        return make_error("no device id: register first or give --device-id");
    }
    const auto interval = milliseconds(std::stoll(args.get("interval-ms", "2500")));
    const auto duration = milliseconds(std::stoll(args.get("duration-ms", "10000")));
    const auto offset = milliseconds(std::stoll(args.get("clock-offset-ms", "0")));
    if (interval.count() <= 0) {
        return make_error("--interval-ms must be positive");
    }
    LUMVO_TRY(client, join_presence(phone));
    // Pulses go out on a fixed schedule (start, start + interval, ... before the end), so the
    // count is exactly ceil(duration / interval) however long each send or wait took.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    int pulses = 0;
    for (auto due = start; due < end; due += interval) {
        LUMVO_TRY_VOID(wait_until(*client, due));
        ordered_json pulse;
        pulse["device_id"] = device_id;
        pulse["at"] = iso8601_ms(std::chrono::system_clock::now() + offset);
        LUMVO_TRY_VOID(client->broadcast(presence_channel(phone), "pulse", pulse));
        ++pulses;
    }
    // Stay until the end, so a pulse sent just before it still reaches the server's peers.
    LUMVO_TRY_VOID(wait_until(*client, end));
    print({{"pulses", pulses}, {"device_id", device_id}});
    return lumvo::ok();
}

// Marks a device row inactive (unless --keep-active) and announces "device_revoked" with
// the id as given, so the revoked device's own handling can be driven with any text.
Result<void> revoke(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_session());
    if (!args.has("device-id")) {
        return make_error("--device-id is required");
    }
    const std::string named = args.get("device-id");
    const std::string row_id = args.get("row-id", std::string(backend::trim_white_space(named)));
    const bool deactivate = !args.has("keep-active") && !row_id.empty();
    if (deactivate) {
        LUMVO_TRY_VOID(phone.api.rest_patch("devices?id=eq." + percent_encode_component(row_id),
                                            phone.state.access_token(), {{"is_active", false}}));
    }
    LUMVO_TRY(client, join_presence(phone));
    LUMVO_TRY_VOID(
        client->broadcast(presence_channel(phone), "device_revoked", {{"device_id", named}}));
    // Give the server a moment to read the frame before the connection goes.
    (void)client->wait_for(milliseconds(200));
    print({{"revoked", named}, {"deactivated", args.has("keep-active") ? "" : row_id}});
    return lumvo::ok();
}

// Writes a device's `last_seen` through the REST table, as a device's own heartbeat does.
Result<void> last_seen(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_session());
    const std::string device_id = args.get("device-id", phone.state.device_id());
    const std::string at = args.get("at", iso8601_ms(std::chrono::system_clock::now()));
    if (device_id.empty()) {
        return make_error("no device id: register first or give --device-id");
    }
    LUMVO_TRY_VOID(phone.api.rest_patch("devices?id=eq." + percent_encode_component(device_id) +
                                            "&user_id=eq." +
                                            percent_encode_component(phone.state.user_id()),
                                        phone.state.access_token(), {{"last_seen", at}}));
    print({{"device_id", device_id}, {"last_seen", at}});
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

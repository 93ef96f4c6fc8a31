#include "api/devices_api.hpp"

#include "api/replies.hpp"
#include "api/web_api_support.hpp"
#include "hub.hpp"
#include "store/row_list.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace lumvo::backend {

namespace {

constexpr std::string_view device_columns =
    "id, name, type, platform, last_seen, is_active, public_key, created_at";

nlohmann::json device_json(const Statement& s) {
    auto text_or_null = [&](int column) {
        auto value = s.optional_text(column);
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    return {{"id", s.text(0)},
            {"name", s.text(1)},
            {"type", s.text(2)},
            {"platform", text_or_null(3)},
            {"last_seen", text_or_null(4)},
            {"is_active", s.integer(5) != 0},
            {"public_key", text_or_null(6)},
            {"created_at", s.text(7)}};
}

struct Registration {
    std::string installation_id, name, platform, type;
    std::optional<std::string> fingerprint, public_key;
};

StringResponse register_device(Hub& hub, const Request& request, const std::string& user_id,
                               const Registration& r) {
    // Same installation in the same account: same row, details refreshed, active again.
    const std::string sql =
        "INSERT INTO devices (id, user_id, installation_id, device_fingerprint, name, type, "
        "platform, is_active, public_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?) "
        "ON CONFLICT (user_id, installation_id) DO UPDATE SET name = excluded.name, "
        "platform = excluded.platform, public_key = excluded.public_key, "
        "device_fingerprint = excluded.device_fingerprint, type = excluded.type, is_active = 1 "
        "RETURNING " +
        std::string(device_columns);
    auto device = hub.with_db([&](Database& db) -> std::optional<nlohmann::json> {
        auto stmt = db.prepare(sql);
        if (!stmt.has_value())
            return std::nullopt;
        auto opt = [](const std::optional<std::string>& v) {
            return v ? SqlValue{*v} : SqlValue{Null{}};
        };
        auto& s = stmt.value().bind(
            {crypto::uuid_v4(), user_id, r.installation_id, opt(r.fingerprint), r.name, r.type,
             r.platform, opt(r.public_key), iso8601_ms(std::chrono::system_clock::now())});
        auto row = s.step();
        if (!row.has_value() || !row.value())
            return std::nullopt;
        auto json = device_json(s);
        // The change commits when the statement ends, so its end can fail too.
        if (!s.run().has_value())
            return std::nullopt;
        return json;
    });
    if (!device)
        return error_reply(http::status::internal_server_error, request, "register_failed",
                           "The device could not be registered.");
    return json_reply(http::status::ok, request, {{"device", *device}});
}

StringResponse list_devices(Hub& hub, const Request& request, const std::string& user_id) {
    auto devices = hub.with_reader([&](Database& db) -> framework::Result<nlohmann::json> {
        auto stmt = db.prepare("SELECT " + std::string(device_columns) +
                               " FROM devices WHERE user_id = ? ORDER BY created_at, rowid");
        if (!stmt.has_value())
            return stmt.error();
        return collect_rows(stmt.value().bind({user_id}), device_json);
    });
    // An empty list would tell the client the account has no devices.
    if (!devices.has_value())
        return error_reply(http::status::internal_server_error, request, "devices_failed",
                           "The devices could not be read. Try again.");
    return json_reply(http::status::ok, request, {{"devices", devices.value()}});
}

} // namespace

StringResponse handle_devices_api(Hub& hub, const Request& request, std::string_view path) {
    const bool list = path == "/api/devices";
    const bool desktop = path == "/api/devices/register-desktop";
    const bool other = path == "/api/devices/register";
    if (!list && !desktop && !other)
        return error_reply(http::status::not_found, request, "not_found", "No such route.");
    const auto expected = list ? http::verb::get : http::verb::post;
    if (request.method() != expected)
        return method_not_allowed(request);
    auto caller = require_user(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&caller))
        return std::move(*refusal);
    const std::string user_id = std::get<AccessClaims>(caller).user_id;
    if (list)
        return list_devices(hub, request, user_id);

    auto parsed = json_object_body(request);
    if (auto* refusal = std::get_if<StringResponse>(&parsed))
        return std::move(*refusal);
    const auto& body = std::get<nlohmann::json>(parsed);
    std::string problem;
    Registration r;
    r.installation_id = required_text(body, "installation_id", 8, 200, problem).value_or("");
    r.name = required_text(body, "name", 1, 200, problem).value_or("");
    r.platform = required_text(body, "platform", 0, 200, problem).value_or("");
    if (desktop) {
        r.type = "desktop";
        r.fingerprint = required_text(body, "device_fingerprint", 0, 200, problem);
        r.public_key = required_text(body, "transfer_public_key", 0, 200, problem);
    } else {
        r.type = required_text(body, "type", 1, 20, problem).value_or("");
        if (problem.empty() && r.type != "mobile" && r.type != "web")
            problem = "type must be \"mobile\" or \"web\".";
        r.public_key = optional_text(body, "public_key", 200, problem);
    }
    if (!problem.empty())
        return invalid_body(request, problem);
    return register_device(hub, request, user_id, r);
}

} // namespace lumvo::backend

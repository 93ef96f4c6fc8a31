/*
 * Registers devices and lists those of the caller's account, answering with JSON written directly
 * as text. A request passes the route, method and token checks in that order before its body is
 * read, and the body is checked in full before the device row is written. The user id comes from
 * the token, never from the body. Both paths select the same columns and write them through one
 * helper, so a device looks the same in either answer.
 */
#include "api/devices_api.hpp"

#include "api/replies.hpp"
#include "api/web_api_support.hpp"
#include "hub.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/json_text.hpp"

namespace lumvo::backend {

namespace {

// append_device_json reads these columns by position, from id at 0 to created_at at 7, so a change
// of order here must be made there too.
constexpr std::string_view device_columns =
    "id, name, type, platform, last_seen, is_active, public_key, created_at";

// One device row as a JSON object, its members in the order the JSON library would write
// them (by name), so the list and the registration answer the same bytes as before.
void append_device_json(std::string& out, const Statement& s) {
    // Only platform, last_seen and public_key go through this and can come out as null; the other
    // text columns are written as strings.
    auto text_or_null = [&](int column) {
        if (s.is_null(column))
            json_text::append_null(out);
        else
            json_text::append_string(out, s.text_view(column));
    };
    out += R"({"created_at":)";
    json_text::append_string(out, s.text_view(7));
    out += R"(,"id":)";
    json_text::append_string(out, s.text_view(0));
    out += R"(,"is_active":)";
    json_text::append_bool(out, s.integer(5) != 0);
    out += R"(,"last_seen":)";
    text_or_null(4);
    out += R"(,"name":)";
    json_text::append_string(out, s.text_view(1));
    out += R"(,"platform":)";
    text_or_null(3);
    out += R"(,"public_key":)";
    text_or_null(6);
    out += R"(,"type":)";
    json_text::append_string(out, s.text_view(2));
    out += '}';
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
    auto device = hub.with_db([&](Database& db) -> std::optional<std::string> {
        auto stmt = db.prepare(sql);
        if (!stmt.has_value())
            return std::nullopt;
        auto opt = [](const std::optional<std::string>& v) {
            return v ? SqlValue{*v} : SqlValue{Null{}};
        };
        // The new id and created_at take effect only when a row is inserted. On a conflict the
        // update names neither, so a device registering again gets back the id and creation time
        // it already had.
        auto& s = stmt.value().bind(
            {crypto::uuid_v4(), user_id, r.installation_id, opt(r.fingerprint), r.name, r.type,
             r.platform, opt(r.public_key), iso8601_ms(std::chrono::system_clock::now())});
        auto row = s.step();
        if (!row.has_value() || !row.value())
            return std::nullopt;
        // The row is copied into the text before run() takes the statement past it.
        std::string json = R"({"device":)";
        append_device_json(json, s);
        json += '}';
        // The change commits when the statement ends, so its end can fail too.
        if (!s.run().has_value())
            return std::nullopt;
        return json;
    });
    if (!device)
        return error_reply(http::status::internal_server_error, request, "register_failed",
                           "The device could not be registered.");
    return text_reply(http::status::ok, request, std::move(*device), "application/json");
}

StringResponse list_devices(Hub& hub, const Request& request, const std::string& user_id) {
    // Inactive devices are listed too. rowid settles the order of rows whose created_at is the
    // same, so repeated reads agree.
    static const std::string sql = "SELECT " + std::string(device_columns) +
                                   " FROM devices WHERE user_id = ? ORDER BY created_at, rowid";
    auto devices = hub.with_reader([&](Database& db) -> lumvo::Result<std::string> {
        LUMVO_TRY(stmt, db.prepare(sql));
        auto& s = stmt.bind({user_id});
        std::string json = R"({"devices":[)";
        // A failed step is an error, never a shorter list.
        for (bool first = true;; first = false) {
            LUMVO_TRY(row, s.step());
            if (!row)
                break;
            // The comma goes before each row but the first: no rows give {"devices":[]}, two rows
            // give one comma.
            if (!first)
                json += ',';
            append_device_json(json, s);
        }
        json += "]}";
        return json;
    });
    // An empty list would tell the client the account has no devices.
    if (!devices.has_value())
        return error_reply(http::status::internal_server_error, request, "devices_failed",
                           "The devices could not be read. Try again.");
    return text_reply(http::status::ok, request, std::move(devices).value(), "application/json");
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
    // A field that gives no value becomes an empty string for now; problem is tested once, before
    // register_device, so one exit serves all the fields.
    r.installation_id = required_text(body, "installation_id", 8, 200, problem).value_or("");
    r.name = required_text(body, "name", 1, 200, problem).value_or("");
    r.platform = required_text(body, "platform", 0, 200, problem).value_or("");
    if (desktop) {
        // The type follows from the route; a type in the body is not read.
        r.type = "desktop";
        r.fingerprint = required_text(body, "device_fingerprint", 0, 200, problem);
        r.public_key = required_text(body, "transfer_public_key", 0, 200, problem);
    } else {
        r.type = required_text(body, "type", 1, 20, problem).value_or("");
        // Tested only while no earlier field has failed, so an earlier message is not overwritten.
        // "desktop" is refused here, since that type is set by the other route alone.
        if (problem.empty() && r.type != "mobile" && r.type != "web")
            problem = "type must be \"mobile\" or \"web\".";
        // The fingerprint is left unset here and is stored as null, also over one that an earlier
        // desktop registration of the same installation left.
        r.public_key = optional_text(body, "public_key", 200, problem);
    }
    if (!problem.empty())
        return invalid_body(request, problem);
    return register_device(hub, request, user_id, r);
}

} // namespace lumvo::backend

/*
 * Answers the /admin requests that let a test look into the running backend and change its state.
 * handle_admin checks the token, parses the query and then compares path and method route by
 * route; longer routes have their own helper, and the rest call straight into the hub's request
 * log, its fault table or the account and pairing functions. Database work runs inside
 * hub.with_db, and replies are built after it returns. Bad input is answered with 400, an unknown
 * target with 404 and a storage error with 500.
 */
#include "admin/admin_service.hpp"

#include "api/pairing_api.hpp"
#include "api/replies.hpp"
#include "api/transfers_api.hpp"
#include "auth/tokens.hpp"
#include "hub.hpp"
#include "realtime/realtime.hpp"
#include "util/bounded_json.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <charconv>

namespace lumvo::backend {

namespace {

// A missing header reads as empty and fails the prefix test, so the second substr runs only when
// at least the seven characters of "Bearer " are there. The token is compared in constant time, so
// the duration does not tell how much of a guess was right.
bool is_authorised(const Hub& hub, const Request& request) {
    auto header = request[http::field::authorization];
    constexpr std::string_view bearer = "Bearer ";
    return header.substr(0, bearer.size()) == bearer &&
           crypto::constant_time_equal(header.substr(bearer.size()), hub.admin_token());
}

StringResponse bad_request(const Request& request, std::string_view message) {
    return error_reply(http::status::bad_request, request, "invalid_body", message);
}

StringResponse store_failed(const Request& request, const lumvo::Error& error) {
    return error_reply(http::status::internal_server_error, request, "store_failed", error.message);
}

// `name` of `body` when it is a text, or null, or missing (fallback); nullopt for any other
// type, which the caller refuses.
std::optional<std::optional<std::string>> text_or_null(const nlohmann::json& body,
                                                       const char* name) {
    auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return std::nullopt;
    return std::optional<std::string>(it->get<std::string>());
}

// POST /admin/transfers: a `transfers` row with any content, even what the web API refuses
// (an empty payload, a sender device that is gone or null), stored for the account that owns
// the receiving device and announced like any other insert.
StringResponse insert_transfer(Hub& hub, const Request& request) {
    auto body = parse_outside_json(request.body());
    if (!body.is_object())
        return bad_request(request, "The body must be a JSON object.");
    TransferRecord record;
    auto receiver = text_or_null(body, "receiver_device_id");
    auto sender = text_or_null(body, "sender_device_id");
    auto content = text_or_null(body, "content");
    auto type = text_or_null(body, "transfer_type");
    auto file_name = text_or_null(body, "file_name");
    auto storage_path = text_or_null(body, "storage_path");
    auto batch = text_or_null(body, "send_batch_id");
    auto status = text_or_null(body, "status");
    // The conditional yields a temporary copy, and binding it to a const reference keeps it alive
    // to the end of the function. A missing file_size thus looks the same as null.
    const auto& size = body.contains("file_size") ? body["file_size"] : nlohmann::json();
    // The outer optional is empty for a wrong type, the inner one for null or a missing field.
    // Only the receiver is tested on both levels, because it alone is required.
    if (!receiver || !*receiver || !sender || !content || !type || !file_name || !storage_path ||
        !batch || !status || !(size.is_null() || size.is_number_integer()))
        return bad_request(request,
                           "receiver_device_id (text) is required; sender_device_id, content, "
                           "transfer_type, file_name, storage_path, send_batch_id and status "
                           "are texts or null, file_size an integer or null.");
    record.id = crypto::uuid_v4();
    record.receiver_device_id = **receiver;
    record.sender_device_id = *sender;
    // Content, type and status get a default in place of null, while the sender, file name,
    // storage path and batch keep it. A body with just a receiver becomes an empty "text" transfer
    // with status "completed".
    record.content = content->value_or("");
    record.file_type = type->value_or("text");
    record.file_name = *file_name;
    record.storage_path = *storage_path;
    record.send_batch_id = *batch;
    record.status = status->value_or("completed");
    if (size.is_number_integer())
        record.file_size = size.get<std::int64_t>();
    record.created_at = iso8601_ms(std::chrono::system_clock::now());
    // Carries the result out of the database callback, so that a missing device can be told from a
    // storage error when the reply is chosen.
    enum class Outcome { Created, NoReceiver, Failed };
    auto outcome = hub.with_db([&](Database& db) {
        auto owner = db.prepare("SELECT user_id FROM devices WHERE id = ?");
        if (!owner.has_value())
            return Outcome::Failed;
        auto row = owner.value().bind({record.receiver_device_id}).step();
        if (!row.has_value())
            return Outcome::Failed;
        // The query itself worked but found no row, so no device has this id.
        if (!row.value())
            return Outcome::NoReceiver;
        // The account comes from the device's row and never from the body, so the transfer belongs
        // to the receiver's owner whatever the caller sends.
        record.user_id = owner.value().text(0);
        return store_transfer(db, record).has_value() ? Outcome::Created : Outcome::Failed;
    });
    if (outcome == Outcome::NoReceiver)
        return error_reply(http::status::not_found, request, "device_not_found",
                           "No device has that receiver_device_id.");
    if (outcome == Outcome::Failed)
        return store_failed(request, lumvo::Error{"The transfer could not be stored."});
    // Reached only once the row is stored, so a failed insert is never announced.
    hub.notify_transfer_inserted(record);
    return transfer_created_reply(request, record);
}

// POST /admin/devices/name {device_id, name}: sets any name, the empty one included, which
// no client route accepts.
StringResponse rename_device(Hub& hub, const Request& request) {
    auto body = parse_outside_json(request.body());
    if (!body.is_object() || !body.contains("device_id") || !body["device_id"].is_string() ||
        !body.contains("name") || !body["name"].is_string())
        return bad_request(request, "device_id and name (texts, name may be empty) are required.");
    auto changed = hub.with_db([&](Database& db) -> lumvo::Result<bool> {
        LUMVO_TRY(stmt, db.prepare("UPDATE devices SET name = ? WHERE id = ?"));
        LUMVO_TRY_VOID(
            stmt.bind({body["name"].get<std::string>(), body["device_id"].get<std::string>()})
                .run());
        // The update succeeds even when no row matches; the count of changed rows is what tells an
        // unknown device, answered with 404, from a renamed one.
        return db.changes() > 0;
    });
    if (!changed.has_value())
        return store_failed(request, changed.error());
    if (!changed.value())
        return error_reply(http::status::not_found, request, "device_not_found",
                           "No device has that device_id.");
    return json_reply(http::status::ok, request,
                      {{"device_id", body["device_id"]}, {"name", body["name"]}});
}

} // namespace

// The token is checked before the query or body is parsed, so a caller without it learns nothing
// about routes or input. A known path with a method it does not handle falls through to the final
// 404, except under /admin/realtime, which is handed on with any method.
StringResponse handle_admin(Hub& hub, const Request& request) {
    if (!is_authorised(hub, request))
        return error_reply(http::status::unauthorized, request, "unauthorized",
                           "The admin token is missing or wrong.");
    const auto target = split_target(std::string_view(request.target()));
    const std::string& path = target.path;
    const auto method = request.method();
    auto params = parse_query(target.query);
    if (!params)
        return bad_request(request, "The query string is malformed.");

    if (path == "/admin/realtime")
        return realtime::handle_admin(hub, request);
    if (path == "/admin/requests" && method == http::verb::get) {
        std::uint64_t since = 0;
        if (auto value = first_param(*params, "since")) {
            // The whole value has to be used up: "12x" stops at the x and is refused, as are an
            // empty text, "-1" and a number too large for 64 bits. Without the parameter, `since`
            // stays 0.
            auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), since);
            if (ec != std::errc() || end != value->data() + value->size())
                return bad_request(request, "`since` must be a whole number.");
        }
        return json_reply(http::status::ok, request,
                          {{"requests", hub.request_log().since(since)}});
    }
    if (path == "/admin/requests" && method == http::verb::delete_) {
        hub.request_log().clear();
        return empty_reply(http::status::no_content, request);
    }
    if (path == "/admin/faults") {
        if (method == http::verb::get)
            return json_reply(http::status::ok, request, {{"faults", hub.faults().list()}});
        if (method == http::verb::delete_) {
            hub.faults().clear();
            return empty_reply(http::status::no_content, request);
        }
        if (method == http::verb::post) {
            // The body is passed on unchecked because FaultTable::add does the checking, down to
            // whether it is an object; its message becomes the 400 reply.
            auto spec = parse_outside_json(request.body());
            auto added = hub.faults().add(spec);
            if (!added.has_value())
                return bad_request(request, added.error().message);
            return json_reply(http::status::created, request, {{"id", added.value()}});
        }
    }
    if (path == "/admin/users/expire-tokens" && method == http::verb::post) {
        auto body = parse_outside_json(request.body());
        // Starts as a successful lookup that found nobody, so a body with neither field ends in
        // the 404 below and not in a storage error. When both fields are given, user_id wins.
        UserLookup found = std::optional<UserRecord>();
        if (body.is_object() && body.contains("user_id") && body["user_id"].is_string())
            found = find_user(hub, body["user_id"].get<std::string>());
        else if (body.is_object() && body.contains("email") && body["email"].is_string())
            found = find_user_by_email(hub, body["email"].get<std::string>());
        if (!found.has_value())
            return store_failed(request, found.error());
        const auto& user = found.value();
        if (!user)
            return error_reply(http::status::not_found, request, "user_not_found",
                               "Give the `user_id` or `email` of an existing account.");
        // Only the JSON value true counts; 1 or "true" leaves the refresh side alone and just
        // expires the access tokens.
        const bool revoke = body.contains("revoke_refresh") && body["revoke_refresh"] == true;
        auto changed =
            revoke ? revoke_sessions(hub, user->id) : expire_access_tokens(hub, user->id);
        if (!changed.has_value())
            return store_failed(request, changed.error());
        return json_reply(http::status::ok, request,
                          {{"user_id", user->id}, {"revoked_refresh", revoke}});
    }
    if (path == "/admin/transfers" && method == http::verb::post)
        return insert_transfer(hub, request);
    if (path == "/admin/devices/name" && method == http::verb::post)
        return rename_device(hub, request);
    if (path == "/admin/pairing" && method == http::verb::get) {
        auto installation_id = first_param(*params, "installation_id");
        if (!installation_id)
            return bad_request(request, "installation_id is required.");
        auto channels = pairing_channels_of(hub, *installation_id);
        if (!channels.has_value())
            return store_failed(request, channels.error());
        return json_reply(http::status::ok, request, {{"channels", channels.value()}});
    }
    if (path == "/admin/pairing/end" && method == http::verb::post) {
        auto body = parse_outside_json(request.body());
        if (!body.is_object() || !body.contains("channel_id") || !body["channel_id"].is_string())
            return bad_request(request, "channel_id is required.");
        // Only a missing status falls back to 410. An explicit null is kept and refused below.
        const auto& given = body.contains("status") ? body["status"] : nlohmann::json(410);
        // Anything but 404 or 410, the text "404" included, maps to 0, which marks it as invalid.
        const int status = given == 404 ? 404 : given == 410 ? 410 : 0;
        if (status == 0)
            return bad_request(request, "status must be 404 or 410.");
        // end_pairing_channel takes a flag instead of the number: true for 410, false for 404.
        auto ended = end_pairing_channel(hub, body["channel_id"].get<std::string>(), status == 410);
        if (!ended.has_value())
            return store_failed(request, ended.error());
        if (!ended.value())
            return error_reply(http::status::not_found, request, "channel_not_found",
                               "No such pairing channel.");
        return empty_reply(http::status::no_content, request);
    }
    return error_reply(http::status::not_found, request, "not_found", "No such admin route.");
}

} // namespace lumvo::backend

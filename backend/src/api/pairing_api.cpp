/*
 * Runs a pairing channel from its start through polling to approval. Starting stores a pending row
 * with only a digest of the client's poll secret, and the status check compares that digest with
 * the presented secret before it tells anything of the state. Approval by a signed-in account
 * moves a pending channel to "paired" if it was started with a token; if not, it moves to "ready"
 * and the digest of a one-time code is stored with it. Status checks then hand out that code,
 * until its row is gone or the channel's time is up.
 */
#include "api/pairing_api.hpp"

#include "api/replies.hpp"
#include "api/request_auth.hpp"
#include "api/web_api_support.hpp"
#include "auth/accounts.hpp"
#include "hub.hpp"
#include "store/row_list.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <algorithm>
#include <cctype>
#include <sodium.h>

namespace lumvo::backend {

namespace {

std::int64_t now_seconds() {
    return unix_seconds(std::chrono::system_clock::now());
}

// mode is "add_device" or "desktop_auth"; state goes from "pending" to "ready" or "paired", and
// may become "ended". user_id is set only when the channel was started with a token, and
// approved_by stays empty until approval. expires_at is in Unix seconds.
struct Channel {
    std::string id, mode, state;
    std::optional<std::string> user_id, approved_by;
    std::vector<unsigned char> secret_hash;
    std::int64_t expires_at = 0;
};

// No value: no such channel. An error is a store failure, never an answer about the channel.
lumvo::Result<std::optional<Channel>> load_channel(Database& db, const std::string& id) {
    // The column numbers below follow this order, so a column added in the middle shifts the ones
    // after it.
    LUMVO_TRY(stmt, db.prepare("SELECT id, mode, state, user_id, approved_by, secret_hash, "
                               "expires_at FROM pairing_channels WHERE id = ?"));
    auto& s = stmt.bind({id});
    LUMVO_TRY(row, s.step());
    if (!row)
        return std::optional<Channel>();
    return std::optional<Channel>(Channel{s.text(0), s.text(1), s.text(2), s.optional_text(3),
                                          s.optional_text(4), s.blob(5), s.integer(6)});
}

// Without approved_by a null is bound and COALESCE keeps the stored value, so ending a channel
// does not erase who approved it.
lumvo::Result<void> set_state(Database& db, const std::string& id, std::string_view state,
                              const std::optional<std::string>& approved_by = std::nullopt) {
    return db.run(
        "UPDATE pairing_channels SET state = ?, approved_by = "
        "COALESCE(?, approved_by) WHERE id = ?",
        {std::string(state), approved_by ? SqlValue{*approved_by} : SqlValue{Null{}}, id});
}

// The sign-in code of an approved channel, derived instead of stored: every status check
// gives the same code until it is exchanged, and the database keeps only its digest.
std::string pairing_code(const Hub& hub, const std::string& channel_id) {
    // The channel id and the server secret alone decide the code, so approve_channel and
    // channel_status work out the same one without passing it on. If the secret changes, the
    // digest stored at approval no longer matches and the next check ends a ready channel.
    auto mac = crypto::hmac_sha256(hub.jwt_secret(), "lumvo-pairing-code\n" + channel_id);
    return crypto::base64url_encode(
        std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

// Upper and lower case both pass, but the secret is hashed as text, so the client must send the
// same spelling each time. The unsigned char matters: isxdigit is undefined for negative values
// other than EOF.
bool is_hex64(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

StringResponse gone(const Request& request) {
    return error_reply(http::status::gone, request, "channel_expired",
                       "This pairing channel has ended.");
}

StringResponse store_failed(const Request& request) {
    return error_reply(http::status::internal_server_error, request, "pairing_failed",
                       "The pairing channel could not be read or updated. Try again.");
}

StringResponse not_found(const Request& request) {
    return error_reply(http::status::not_found, request, "channel_not_found",
                       "This pairing channel does not exist.");
}

StringResponse start_channel(Hub& hub, const Request& request) {
    // add_device when a token comes with the request; it must then be good.
    std::optional<std::string> user_id;
    if (request.find(http::field::authorization) != request.end()) {
        auto caller = require_user(hub, request);
        if (auto* refusal = std::get_if<StringResponse>(&caller))
            return std::move(*refusal);
        user_id = std::get<AccessClaims>(caller).user_id;
    }
    auto parsed = json_object_body(request);
    if (auto* refusal = std::get_if<StringResponse>(&parsed))
        return std::move(*refusal);
    const auto& body = std::get<nlohmann::json>(parsed);
    std::string problem;
    auto installation_id = required_text(body, "installation_id", 8, 200, problem);
    auto poll_secret = required_text(body, "poll_secret", 64, 64, problem);
    auto device_name = optional_text(body, "device_name", 200, problem);
    auto device_type = optional_text(body, "device_type", 20, problem);
    // The dereference needs a value, so it is reached only while problem is empty.
    if (problem.empty() && !is_hex64(*poll_secret))
        problem = "poll_secret must be 64 hexadecimal digits.";
    if (!problem.empty())
        return invalid_body(request, problem);

    Channel channel;
    channel.id = crypto::uuid_v4();
    channel.mode = user_id ? "add_device" : "desktop_auth";
    // Time is kept in whole seconds and the end is exclusive: started at second 1000 with a
    // lifetime of 300, a channel is still good at 1299 and has expired at 1300.
    channel.expires_at = now_seconds() + hub.config().pairing_lifetime.count();
    auto opt = [](const std::optional<std::string>& v) {
        return v ? SqlValue{*v} : SqlValue{Null{}};
    };
    // The poll secret itself is not stored; the client has to keep it and send it as X-Pair-Secret
    // with each status check.
    bool stored = hub.with_db([&](Database& db) {
        auto stmt = db.prepare(
            "INSERT INTO pairing_channels (id, installation_id, secret_hash, mode, user_id, "
            "device_name, device_type, state, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)");
        return stmt.has_value() && stmt.value()
                                       .bind({channel.id, *installation_id,
                                              crypto::digest_bytes(crypto::sha256(*poll_secret)),
                                              channel.mode, opt(user_id), opt(device_name),
                                              opt(device_type), now_seconds(), channel.expires_at})
                                       .run()
                                       .has_value();
    });
    if (!stored)
        return error_reply(http::status::internal_server_error, request, "pairing_failed",
                           "The pairing channel could not be made.");
    return json_reply(http::status::ok, request,
                      {{"channel_id", channel.id},
                       {"mode", channel.mode},
                       {"expires_at", iso8601_ms(std::chrono::system_clock::time_point(
                                          std::chrono::seconds(channel.expires_at)))}});
}

StringResponse channel_status(Hub& hub, const Request& request, std::string_view query) {
    auto params = parse_query(query);
    auto channel_id = params ? first_param(*params, "channel_id") : std::nullopt;
    if (!channel_id || channel_id->empty())
        return error_reply(http::status::bad_request, request, "invalid_request",
                           "channel_id is required.");
    const auto secret = request["X-Pair-Secret"];
    const auto presented = crypto::sha256(secret);

    enum class Kind { Missing, WrongSecret, Gone, Pending, Ready, Paired, Failed };
    std::string code;
    Kind kind = hub.with_db([&](Database& db) {
        auto loaded = load_channel(db, *channel_id);
        if (!loaded.has_value())
            return Kind::Failed;
        const auto& channel = loaded.value();
        if (!channel)
            return Kind::Missing;
        // The sizes are compared first because sodium_memcmp reads presented.size() bytes from
        // both sides; its time does not depend on where they differ. This comes before the state
        // tests, so a caller with the wrong secret gets 403 whatever the state.
        if (channel->secret_hash.size() != presented.size() ||
            sodium_memcmp(channel->secret_hash.data(), presented.data(), presented.size()) != 0)
            return Kind::WrongSecret;
        // Expiry is judged on each read and not written back, so a row past its time may still say
        // "pending".
        if (channel->state == "ended" || channel->expires_at <= now_seconds())
            return Kind::Gone;
        if (channel->state == "pending")
            return Kind::Pending;
        if (channel->state == "paired")
            return Kind::Paired;
        // "ready": the same code on every check (checks are not serialised on the
        // desktop) until it is exchanged; after that the flow has ended.
        code = pairing_code(hub, channel->id);
        // The code's row stands for a code not yet exchanged. It expires with the channel, whose
        // own time was tested above.
        auto pending = db.prepare("SELECT 1 FROM one_time_codes WHERE code_hash = ?");
        if (!pending.has_value())
            return Kind::Failed;
        auto row = pending.value().bind({crypto::digest_bytes(crypto::sha256(code))}).step();
        if (!row.has_value())
            return Kind::Failed;
        if (row.value())
            return Kind::Ready;
        // Storing "ended" lets later checks stop at the state test. If that write fails the answer
        // is an error, and the next check tries again.
        return set_state(db, channel->id, "ended").has_value() ? Kind::Gone : Kind::Failed;
    });
    switch (kind) {
    case Kind::Missing:
        return not_found(request);
    case Kind::Failed:
        return store_failed(request);
    case Kind::WrongSecret:
        return error_reply(http::status::forbidden, request, "invalid_pair_secret",
                           "The pairing secret does not match this channel.");
    case Kind::Gone:
        return gone(request);
    case Kind::Pending:
        return json_reply(http::status::ok, request, {{"status", "pending"}});
    case Kind::Ready:
        return json_reply(http::status::ok, request, {{"status", "ready"}, {"code", code}});
    case Kind::Paired:
        break;
    }
    return json_reply(http::status::ok, request, {{"status", "paired"}});
}

StringResponse approve_channel(Hub& hub, const Request& request) {
    auto caller = require_user(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&caller))
        return std::move(*refusal);
    const std::string user_id = std::get<AccessClaims>(caller).user_id;
    auto parsed = json_object_body(request);
    if (auto* refusal = std::get_if<StringResponse>(&parsed))
        return std::move(*refusal);
    std::string problem;
    auto channel_id =
        required_text(std::get<nlohmann::json>(parsed), "channel_id", 1, 200, problem);
    if (!channel_id)
        return invalid_body(request, problem);

    enum class Kind { Missing, Gone, NotPending, OtherAccount, Ready, Paired };
    // The new state and the sign-in code it offers are stored together: a failure leaves
    // the channel pending, so the phone can approve again.
    auto kind = hub.with_transaction([&](Database& db) -> lumvo::Result<Kind> {
        LUMVO_TRY(channel, load_channel(db, *channel_id));
        if (!channel)
            return Kind::Missing;
        if (channel->state == "ended" || channel->expires_at <= now_seconds())
            return Kind::Gone;
        // A second approval is refused even from the account that gave the first, so approved_by
        // cannot change hands.
        if (channel->state != "pending")
            return Kind::NotPending;
        if (channel->mode == "add_device") {
            // user_id is optional and compares unequal when it holds nothing, so only the account
            // that started the channel can approve it.
            if (channel->user_id != user_id)
                return Kind::OtherAccount;
            LUMVO_TRY_VOID(set_state(db, channel->id, "paired", user_id));
            return Kind::Paired;
        }
        LUMVO_TRY_VOID(set_state(db, channel->id, "ready", user_id));
        // The code is stored for the approving account, since a channel in this mode had none at
        // the start, and it gets the channel's own end time. Only the digest goes in; the status
        // check works the code out again.
        LUMVO_TRY_VOID(db.run("INSERT OR REPLACE INTO one_time_codes (code_hash, user_id, "
                              "expires_at) VALUES (?, ?, ?)",
                              {crypto::digest_bytes(crypto::sha256(pairing_code(hub, channel->id))),
                               user_id, channel->expires_at}));
        return Kind::Ready;
    });
    if (!kind.has_value())
        return error_reply(http::status::internal_server_error, request, "approval_failed",
                           "The approval could not be stored. Try again.");
    switch (kind.value()) {
    case Kind::Missing:
        return not_found(request);
    case Kind::Gone:
        return gone(request);
    case Kind::NotPending:
        return error_reply(http::status::conflict, request, "channel_not_pending",
                           "This pairing channel was already approved.");
    case Kind::OtherAccount:
        return error_reply(http::status::forbidden, request, "other_account",
                           "This desktop is signed in to another account.");
    case Kind::Ready:
    case Kind::Paired:
        break;
    }
    const std::string_view status = kind.value() == Kind::Ready ? "ready" : "paired";
    // Sent after the transaction, so a desktop that asks for the status at once finds the new
    // state. It passes on the channel id and the state but not the code, which the desktop gets
    // from a status check with its secret.
    hub.notify_pairing_wakeup(*channel_id, status);
    return json_reply(http::status::ok, request, {{"status", status}});
}

} // namespace

StringResponse handle_pairing_api(Hub& hub, const Request& request, std::string_view path,
                                  std::string_view query) {
    // A known path with another method falls through to the same 404 as an unknown path.
    const auto method = request.method();
    if (path == "/api/pairing/channel/start" && method == http::verb::post)
        return start_channel(hub, request);
    if (path == "/api/pairing/channel/status" && method == http::verb::get)
        return channel_status(hub, request, query);
    if (path == "/api/pairing/channel/approve" && method == http::verb::post)
        return approve_channel(hub, request);
    return error_reply(http::status::not_found, request, "not_found", "No such route.");
}

lumvo::Result<nlohmann::json> pairing_channels_of(Hub& hub, const std::string& installation_id) {
    return hub.with_reader([&](Database& db) -> lumvo::Result<nlohmann::json> {
        // created_at is in whole seconds, so rowid decides between channels started within the
        // same second. expires_at goes out as a number here, unlike the text that start_channel
        // returns.
        LUMVO_TRY(stmt,
                  db.prepare("SELECT id, mode, state, expires_at FROM pairing_channels "
                             "WHERE installation_id = ? ORDER BY created_at DESC, rowid DESC"));
        return collect_rows(stmt.bind({installation_id}), [](const Statement& s) {
            return nlohmann::json{{"channel_id", s.text(0)},
                                  {"mode", s.text(1)},
                                  {"state", s.text(2)},
                                  {"expires_at", s.integer(3)}};
        });
    });
}

lumvo::Result<bool> end_pairing_channel(Hub& hub, const std::string& channel_id, bool is_gone) {
    return hub.with_db([&](Database& db) -> lumvo::Result<bool> {
        // Marking the row keeps it, so ending the same channel twice returns true both times;
        // deleting it twice gives false the second time.
        LUMVO_TRY_VOID(db.run(is_gone ? "UPDATE pairing_channels SET state = 'ended' WHERE id = ?"
                                      : "DELETE FROM pairing_channels WHERE id = ?",
                              {channel_id}));
        // Read within the same database call, before another statement can change the count.
        return db.changes() > 0;
    });
}

} // namespace lumvo::backend

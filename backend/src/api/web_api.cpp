/*
 * Answers the web routes, either here or by passing the request to the devices, pairing or
 * transfers handler. Two routes are handled in place: one trades a one-time code for a session,
 * the other returns the signed-in user's profile. Exact paths are compared before prefixes, and a
 * path that fits none gets a JSON 404. Each handler does its own method and sign-in checks, so the
 * routing itself protects nothing.
 */
#include "api/web_api.hpp"

#include "api/devices_api.hpp"
#include "api/pairing_api.hpp"
#include "api/replies.hpp"
#include "api/transfers_api.hpp"
#include "api/web_api_support.hpp"
#include "auth/tokens.hpp"
#include "hub.hpp"
#include "util/url.hpp"

namespace lumvo::backend {

namespace {

// Asks for no access token, since the client has none yet: the one-time code is what proves who is
// calling.
StringResponse exchange_code(Hub& hub, const Request& request) {
    if (request.method() != http::verb::post)
        return method_not_allowed(request);
    auto parsed = json_object_body(request);
    if (auto* refusal = std::get_if<StringResponse>(&parsed))
        return std::move(*refusal);
    std::string problem;
    auto code = required_text(std::get<nlohmann::json>(parsed), "code", 1, 200, problem);
    if (!code)
        return invalid_body(request, problem);
    // The code is spent only together with the session it gives: when the session cannot be
    // stored, the code stays valid for the client's next try.
    auto session =
        hub.with_transaction([&](Database& db) -> lumvo::Result<std::optional<SessionTokens>> {
            LUMVO_TRY(user, redeem_one_time_code(db, *code));
            // No user is a normal result, not a store error. Returning an empty optional as a
            // success keeps a bad code apart from a failed transaction, so the first becomes a 400
            // and the second a 500.
            if (!user)
                return std::optional<SessionTokens>();
            // Uses the transaction's own db, which ties the new session to the deletion of the
            // code.
            LUMVO_TRY(tokens, start_session(hub, db, *user));
            return std::optional<SessionTokens>(std::move(tokens));
        });
    if (!session.has_value())
        return error_reply(http::status::internal_server_error, request, "exchange_failed",
                           "The sign-in could not be stored. Try again.");
    if (!session.value())
        return error_reply(http::status::bad_request, request, "invalid_code",
                           "This sign-in code is unknown, expired or already used.");
    return json_reply(http::status::ok, request, session_json(*session.value()));
}

// Looks the user up again because the token's claims give only the id used here, and the account
// may have been removed since the token was issued.
StringResponse profile(Hub& hub, const Request& request) {
    if (request.method() != http::verb::get)
        return method_not_allowed(request);
    auto caller = require_user(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&caller))
        return std::move(*refusal);
    auto found = find_user(hub, std::get<AccessClaims>(caller).user_id);
    if (!found.has_value())
        return error_reply(http::status::internal_server_error, request, "profile_failed",
                           "The account could not be read. Try again.");
    const auto& user = found.value();
    // A 401 and not a 404: the token was accepted, but there is no account left for it to stand
    // for.
    if (!user)
        return error_reply(http::status::unauthorized, request, "unauthorized",
                           "The account no longer exists.");
    return json_reply(
        http::status::ok, request,
        {{"profile",
          {{"id", user->id}, {"email", user->email}, {"created_at", user->created_at}}}});
}

// A path shorter than the prefix is simply unequal, because substr stops at the end of the path:
// "/api" is not under "/api/devices".
bool under(std::string_view path, std::string_view prefix) {
    return path.substr(0, prefix.size()) == prefix;
}

} // namespace

StringResponse handle_web_api(Hub& hub, const Request& request) {
    // The query is split off first, so "/api/transfers?limit=10" still equals "/api/transfers";
    // handlers that need the query receive it separately.
    const auto target = split_target(std::string_view(request.target()));
    const std::string_view path = target.path;
    if (path == "/api/auth/desktop/exchange")
        return exchange_code(hub, request);
    if (path == "/api/user/profile")
        return profile(hub, request);
    if (path == "/api/transfers")
        return handle_transfers_api(hub, request, target.query);
    if (under(path, "/api/devices"))
        return handle_devices_api(hub, request, path);
    if (under(path, "/api/pairing/"))
        return handle_pairing_api(hub, request, path, target.query);
    return error_reply(http::status::not_found, request, "not_found", "No such route.");
}

} // namespace lumvo::backend

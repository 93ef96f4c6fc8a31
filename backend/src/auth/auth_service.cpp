/*
 * Answers the requests under /auth/v1 by turning the results of the account and session functions
 * into JSON replies. A request passes the key check, then the query check, then the match on path
 * and method, and only the two POST routes go on to read a body. Each reply leaves through
 * auth_reply, so errors and successes carry the same version header. Nothing is kept here between
 * requests: accounts and sessions are reached through the hub.
 */
#include "auth/auth_service.hpp"

#include "api/replies.hpp"
#include "api/request_auth.hpp"
#include "auth/tokens.hpp"
#include "hub.hpp"
#include "util/bounded_json.hpp"
#include "util/url.hpp"

namespace lumvo::backend {

namespace {

// The auth service's error form: with this version header the client library takes the
// error code from `code` and the message from `message`.
StringResponse auth_reply(http::status status, const Request& request, const nlohmann::json& body) {
    auto response = json_reply(status, request, body);
    response.set("X-Supabase-Api-Version", "2024-01-01");
    return response;
}

// Sends the same code under `code` and `error_code`. The status is a plain int because
// TokenRefusal carries one, and its refusals are passed straight in here.
StringResponse auth_error(int status, const Request& request, std::string_view code,
                          std::string_view message) {
    return auth_reply(static_cast<http::status>(status), request,
                      {{"code", code}, {"error_code", code}, {"message", message}});
}

// A new session as the auth service answers it, or its store failure.
StringResponse session_reply(const Request& request, const lumvo::Result<SessionTokens>& tokens) {
    // The store's own error is not passed on; the client gets a fixed text.
    if (!tokens.has_value())
        return auth_error(500, request, "unexpected_failure",
                          "The session could not be stored. Try again.");
    return auth_reply(http::status::ok, request, session_json(tokens.value()));
}

// A missing member and one that is not a string both give no value: {"email": 5} reads like {}.
// The contains test must come first, since operator[] on a const JSON object requires that the key
// exists. An empty string counts as present.
std::optional<std::string> text_member(const nlohmann::json& body, const char* name) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_string())
        return std::nullopt;
    return body[name].get<std::string>();
}

StringResponse token_grant(Hub& hub, const Request& request, const nlohmann::json& body,
                           std::string_view grant_type) {
    if (grant_type == "refresh_token") {
        auto refresh_token = text_member(body, "refresh_token");
        if (!refresh_token || refresh_token->empty())
            return auth_error(400, request, "validation_failed", "refresh_token is required");
        // A refusal brings its own status, 400 for a token that cannot be used and 500 for a store
        // failure, so it is passed on unchanged.
        auto outcome = refresh_session(hub, *refresh_token);
        if (auto* refusal = std::get_if<TokenRefusal>(&outcome))
            return auth_error(refusal->status, request, refusal->code, refusal->message);
        return auth_reply(http::status::ok, request,
                          session_json(std::get<SessionTokens>(outcome)));
    }
    if (grant_type == "password") {
        auto email = text_member(body, "email");
        auto password = text_member(body, "password");
        if (!email || !password)
            return auth_error(400, request, "validation_failed", "email and password are required");
        if (sign_in_locked_out(hub, *email))
            return auth_error(429, request, "over_request_rate_limit",
                              "Too many failed sign-ins for this address. Try again later.");
        // The result has two layers. An outer error means the store failed and answers 500; an
        // empty inner value answers 400 with one text for a wrong password and an unknown address
        // alike, so the reply does not tell which of the two it was.
        auto user = check_password(hub, *email, *password);
        if (!user.has_value())
            return auth_error(500, request, "unexpected_failure",
                              "The account could not be read. Try again.");
        if (!user.value())
            return auth_error(400, request, "invalid_credentials", "Invalid login credentials");
        return session_reply(request, start_session(hub, *user.value()));
    }
    return auth_error(400, request, "validation_failed", "Unsupported grant_type");
}

} // namespace

StringResponse handle_auth(Hub& hub, const Request& request) {
    // Comes before the path is looked at, so a request without the key gets 401 even for a route
    // that does not exist.
    if (!has_publishable_key(hub, request))
        return auth_error(401, request, "no_api_key", "Invalid API key");
    const auto target = split_target(std::string_view(request.target()));
    const auto params = parse_query(target.query);
    if (!params)
        return auth_error(400, request, "validation_failed", "Malformed query string");
    const auto method = request.method();

    if (target.path == "/auth/v1/user" && method == http::verb::get) {
        auto token = bearer_token(request);
        if (!token)
            return auth_error(401, request, "no_authorization",
                              "This endpoint requires a Bearer token");
        auto outcome = check_access_token(hub, *token);
        if (auto* refusal = std::get_if<TokenRefusal>(&outcome))
            return auth_error(refusal->status, request, refusal->code, refusal->message);
        // Reads the stored account instead of answering from the claims, which have no created_at.
        // It also catches a valid token whose account can no longer be found.
        auto user = find_user(hub, std::get<AccessClaims>(outcome).user_id);
        if (!user.has_value())
            return auth_error(500, request, "unexpected_failure",
                              "The account could not be read. Try again.");
        if (!user.value())
            return auth_error(404, request, "user_not_found",
                              "User from sub claim in JWT does not exist");
        return auth_reply(http::status::ok, request, user_json(*user.value()));
    }

    const bool is_post = method == http::verb::post;
    // Only the two POST routes answer 405. Another method on /auth/v1/user falls through to the
    // 404 at the end.
    if ((target.path == "/auth/v1/token" || target.path == "/auth/v1/signup") && !is_post)
        return auth_error(405, request, "method_not_allowed", "Method not allowed");
    if (target.path == "/auth/v1/token" || target.path == "/auth/v1/signup") {
        auto body = parse_outside_json(request.body());
        // Refuses valid JSON of another kind too, such as an array, so the code below can count on
        // an object.
        if (!body.is_object())
            return auth_error(400, request, "bad_json", "Could not parse request body as JSON");
        if (target.path == "/auth/v1/signup") {
            auto email = text_member(body, "email");
            auto password = text_member(body, "password");
            if (!email || !password)
                return auth_error(400, request, "validation_failed",
                                  "email and password are required");
            // The account and its first session are stored together or not at all.
            lumvo::Result<SessionTokens> tokens = lumvo::make_error("no session");
            // The callback runs in the transaction of create_account, so it calls the
            // start_session that takes `db` and does not open one of its own. It can only return
            // success or an error, which is why the tokens travel out through the captured
            // `tokens`. That variable starts as an error, so it cannot pass for a session before
            // the callback has filled it.
            auto created =
                create_account(hub, *email, *password, [&](Database& db, const UserRecord& user) {
                    tokens = start_session(hub, db, user);
                    return tokens.has_value() ? lumvo::ok() : lumvo::Result<void>(tokens.error());
                });
            if (auto* refusal = std::get_if<AccountRefusal>(&created))
                return refusal->store_failed
                           ? auth_error(500, request, "unexpected_failure", refusal->message)
                           : auth_error(422, request, "signup_failed", refusal->message);
            return session_reply(request, tokens);
        }
        return token_grant(hub, request, body, first_param(*params, "grant_type").value_or(""));
    }
    return auth_error(404, request, "not_found", "No such auth route");
}

} // namespace lumvo::backend

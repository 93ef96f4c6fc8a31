/*
 * Holds the checks that web routes share: who is calling, whether the body is a JSON object, and
 * whether its members have the right type and size. The first two return either the value or a
 * finished reply that the route sends as it is. The member readers report through a problem string
 * instead, so a route can read several members and answer once.
 */
#include "api/web_api_support.hpp"

#include "api/replies.hpp"
#include "api/request_auth.hpp"
#include "hub.hpp"
#include "util/bounded_json.hpp"

namespace lumvo::backend {

// The caller must test for the StringResponse before reading the claims. A missing token is
// answered without asking the store.
std::variant<AccessClaims, StringResponse> require_user(Hub& hub, const Request& request) {
    auto token = bearer_token(request);
    if (!token)
        return error_reply(http::status::unauthorized, request, "unauthorized",
                           "Sign in first: the request carries no access token.");
    auto outcome = check_access_token(hub, *token);
    if (auto* refusal = std::get_if<TokenRefusal>(&outcome)) {
        // A store failure says nothing about the token; a 401 would send the client to
        // refresh a session that is fine.
        if (refusal->status >= 500)
            return error_reply(http::status::internal_server_error, request, "session_check_failed",
                               refusal->message);
        return error_reply(http::status::unauthorized, request, "unauthorized",
                           "The access token was refused: " + refusal->message);
    }
    return std::get<AccessClaims>(outcome);
}

std::variant<nlohmann::json, StringResponse> json_object_body(const Request& request) {
    auto body = parse_outside_json(request.body());
    // Valid JSON of another kind, such as an array or a number, is refused too, so routes can look
    // up members by name without checking the type again.
    if (!body.is_object())
        return error_reply(http::status::bad_request, request, "invalid_body",
                           "The request body must be a JSON object.");
    return body;
}

// Lengths are counted in bytes, not characters: "é" in UTF-8 takes two of them. An absent member,
// null, another type and a wrong length all give the same message.
std::optional<std::string> required_text(const nlohmann::json& body, const char* name,
                                         std::size_t min, std::size_t max, std::string& problem) {
    // contains must come first: on a const JSON object, operator[] with an absent key is undefined
    // behaviour.
    if (body.contains(name) && body[name].is_string()) {
        auto value = body[name].get<std::string>();
        if (value.size() >= min && value.size() <= max)
            return value;
    }
    if (problem.empty())
        problem = std::string(name) + " must be a text of " + std::to_string(min) + " to " +
                  std::to_string(max) + " bytes.";
    return std::nullopt;
}

// No value can mean absent, null or wrong; only problem tells a failure from a member that was
// left out. There is no lower limit, so an empty text is returned as an empty text.
std::optional<std::string> optional_text(const nlohmann::json& body, const char* name,
                                         std::size_t max, std::string& problem) {
    if (!body.contains(name) || body[name].is_null())
        return std::nullopt;
    if (body[name].is_string() && body[name].get<std::string>().size() <= max)
        return body[name].get<std::string>();
    if (problem.empty())
        problem = std::string(name) + " must be a text of at most " + std::to_string(max) +
                  " bytes, or null.";
    return std::nullopt;
}

StringResponse method_not_allowed(const Request& request) {
    return error_reply(http::status::method_not_allowed, request, "method_not_allowed",
                       "Method not allowed.");
}

// The text goes to the client unchanged, so it should name the member and the rule and nothing
// internal.
StringResponse invalid_body(const Request& request, const std::string& problem) {
    return error_reply(http::status::bad_request, request, "invalid_body", problem);
}

} // namespace lumvo::backend

#pragma once

#include "auth/tokens.hpp"
#include "net/http_types.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace lumvo::backend {

class Hub;

// The signed-in caller of a web-API route, or the 401 to answer (so the client's
// refresh-and-repeat path runs on a missing, malformed or expired token).
std::variant<AccessClaims, StringResponse> require_user(Hub& hub, const Request& request);

// The request body as a JSON object, or the 400 to answer.
std::variant<nlohmann::json, StringResponse> json_object_body(const Request& request);

// Reads a member that must be a text of `min`..`max` bytes; on failure sets `problem` to
// a message naming the member (the first problem wins).
std::optional<std::string> required_text(const nlohmann::json& body, const char* name,
                                         std::size_t min, std::size_t max, std::string& problem);
// Like required_text, but absent and null are fine.
std::optional<std::string> optional_text(const nlohmann::json& body, const char* name,
                                         std::size_t max, std::string& problem);

StringResponse method_not_allowed(const Request& request);
StringResponse invalid_body(const Request& request, const std::string& problem);

} // namespace lumvo::backend

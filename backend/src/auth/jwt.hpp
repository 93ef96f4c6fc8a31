#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend::jwt {

// A compact HS256 JWT: base64url(header).base64url(payload).base64url(signature).
std::string sign(const nlohmann::json& payload, std::string_view secret);
// The payload when the token has three parts, the header names HS256 and the signature
// matches; expiry is the caller's business.
std::optional<nlohmann::json> verify(std::string_view token, std::string_view secret);

} // namespace lumvo::backend::jwt

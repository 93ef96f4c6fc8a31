/*
 * Makes and checks HS256 tokens without keeping any state. Signing and verifying both run
 * signature_of over the encoded header and payload text, so a check never depends on writing the
 * JSON out again in the same form.
 */
#include "auth/jwt.hpp"

#include "util/bounded_json.hpp"
#include "util/crypto.hpp"

namespace lumvo::backend::jwt {

namespace {
std::string signature_of(std::string_view signing_input, std::string_view secret) {
    auto mac = crypto::hmac_sha256(secret, signing_input);
    return crypto::base64url_encode(
        std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}
} // namespace

std::string sign(const nlohmann::json& payload, std::string_view secret) {
    const std::string header = R"({"alg":"HS256","typ":"JWT"})";
    std::string input =
        crypto::base64url_encode(header) + "." + crypto::base64url_encode(payload.dump());
    return input + "." + signature_of(input, secret);
}

std::optional<nlohmann::json> verify(std::string_view token, std::string_view secret) {
    auto first = token.find('.');
    // Exactly two dots are required: "a.b" and "a.b.c.d" both fail. Without a first dot the second
    // search is skipped, so `first + 1` is not computed from npos.
    auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    std::string_view signing_input = token.substr(0, second);
    // The signature is compared before anything is decoded, so text signed with another key never
    // reaches the JSON parser.
    if (!crypto::constant_time_equal(signature_of(signing_input, secret), token.substr(second + 1)))
        return std::nullopt;
    auto header_text = crypto::base64url_decode(token.substr(0, first));
    auto payload_text = crypto::base64url_decode(token.substr(first + 1, second - first - 1));
    if (!header_text || !payload_text)
        return std::nullopt;
    auto header = parse_outside_json(*header_text);
    if (!header.is_object() || header.value("alg", "") != "HS256")
        return std::nullopt;
    auto payload = parse_outside_json(*payload_text);
    if (!payload.is_object())
        return std::nullopt;
    return payload;
}

} // namespace lumvo::backend::jwt

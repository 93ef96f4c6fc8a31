/*
 * Reads the credentials a request carries in its headers: the bearer token is cut out of
 * Authorization, and the apikey header is compared with the configured key in constant time.
 */
#include "api/request_auth.hpp"

#include "hub.hpp"
#include "util/crypto.hpp"

namespace lumvo::backend {

std::optional<std::string_view> bearer_token(const Request& request) {
    auto header = request[http::field::authorization];
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size() || !beast::iequals(header.substr(0, scheme.size()), scheme))
        return std::nullopt;
    auto token = header.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    if (token.empty())
        return std::nullopt;
    // The view points into the request's own header storage, so it must not outlive the request.
    return std::string_view(token.data(), token.size());
}

bool has_publishable_key(const Hub& hub, const Request& request) {
    auto it = request.find("apikey");
    return it != request.end() && crypto::constant_time_equal(it->value(), hub.config().anon_key);
}

} // namespace lumvo::backend

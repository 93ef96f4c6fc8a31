#include "admin/admin_service.hpp"

#include "api/replies.hpp"
#include "hub.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <charconv>

namespace lumvo::backend {

namespace {

bool is_authorised(const Hub& hub, const Request& request) {
    auto header = request[http::field::authorization];
    constexpr std::string_view bearer = "Bearer ";
    return header.substr(0, bearer.size()) == bearer &&
           crypto::constant_time_equal(header.substr(bearer.size()), hub.admin_token());
}

StringResponse bad_request(const Request& request, std::string_view message) {
    return error_reply(http::status::bad_request, request, "invalid_body", message);
}

} // namespace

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

    if (path == "/admin/requests" && method == http::verb::get) {
        std::uint64_t since = 0;
        if (auto value = first_param(*params, "since")) {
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
            auto spec = nlohmann::json::parse(request.body(), nullptr, false);
            auto added = hub.faults().add(spec);
            if (!added.has_value())
                return bad_request(request, added.error().message);
            return json_reply(http::status::created, request, {{"id", added.value()}});
        }
    }
    return error_reply(http::status::not_found, request, "not_found", "No such admin route.");
}

} // namespace lumvo::backend

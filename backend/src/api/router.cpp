/*
 * Sends each request to one service by the start of its path and finishes the answer in one place.
 * A fixed series of tests runs from preflight through the service prefixes to the pages, and the
 * first match answers. The outer function turns a thrown exception into a 500 and then adds the
 * CORS headers.
 */
#include "api/router.hpp"

#include "admin/admin_service.hpp"
#include "api/cors.hpp"
#include "api/replies.hpp"
#include "api/web_api.hpp"
#include "auth/auth_service.hpp"
#include "hub.hpp"
#include "pages/pages.hpp"
#include "realtime/realtime.hpp"
#include "rest/rest_service.hpp"
#include "s3/s3_service.hpp"
#include "util/url.hpp"

namespace lumvo::backend {

namespace {

// Matches whole segments: "/api" takes "/api" and "/api/devices" but not "/apiary", whose next
// character is not a slash.
bool starts_with_segment(std::string_view path, std::string_view prefix) {
    return path == prefix || (path.substr(0, prefix.size()) == prefix &&
                              path.size() > prefix.size() && path[prefix.size()] == '/');
}

Reply dispatch(Hub& hub, IncomingRequest& incoming) {
    const Request& request = incoming.request;
    if (is_preflight(request))
        return {preflight_reply(request)};
    const auto target = split_target(std::string_view(request.target()));
    const std::string_view path = target.path;
    if (is_s3_path(path))
        return handle_s3(hub, incoming);
    if (starts_with_segment(path, "/admin"))
        return {handle_admin(hub, request)};
    if (starts_with_segment(path, "/realtime/v1"))
        return {realtime::handle_http(hub, request)};
    if (starts_with_segment(path, "/auth/v1"))
        return {handle_auth(hub, request)};
    if (starts_with_segment(path, "/rest/v1"))
        return {handle_rest(hub, request)};
    if (starts_with_segment(path, "/api"))
        return {handle_web_api(hub, request)};
    // Pages come after all the service prefixes; an empty result means no page has this path,
    // which leaves the 404.
    if (auto page = handle_page(hub, request))
        return {std::move(*page)};
    return {error_reply(http::status::not_found, request, "not_found", "No such route.")};
}

} // namespace

Reply route_request(Hub& hub, IncomingRequest& incoming) {
    Reply reply{StringResponse{}};
    try {
        reply = dispatch(hub, incoming);
    } catch (const std::exception&) {
        // The edge for what a library throws (JSON access, string bounds): one bad request
        // must not take the server down with it.
        reply = Reply{error_reply(http::status::internal_server_error, incoming.request,
                                  "internal_error", "The request could not be handled.")};
    }
    // This stands after the catch so that the 500 gets the CORS headers too; without them a
    // browser would hide the error from a page on another origin.
    std::visit([&](auto& response) { add_cors_headers(incoming.request, response); },
               reply.response);
    return reply;
}

} // namespace lumvo::backend

/*
 * Gives answers the headers that let pages from any origin read them, and builds the answer to a
 * preflight. preflight_reply goes through add_cors_headers as well, so both kinds of answer carry
 * the same origin header.
 */
#include "api/cors.hpp"

namespace lumvo::backend {

void add_cors_headers(const Request&, http::fields& response) {
    response.set(http::field::access_control_allow_origin, "*");
    response.set(http::field::access_control_expose_headers, "*");
}

bool is_preflight(const Request& request) {
    return request.method() == http::verb::options &&
           request.find(http::field::access_control_request_method) != request.end();
}

StringResponse preflight_reply(const Request& request) {
    StringResponse response{http::status::no_content, request.version()};
    add_cors_headers(request, response);
    response.set(http::field::access_control_allow_methods,
                 "GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD");
    // Echoing the asked-for headers admits whatever a client library adds
    // (apikey, X-Client-Info, X-Amz-*, X-Pair-Secret, ...).
    auto asked = request[http::field::access_control_request_headers];
    // A preflight that names no headers reads as empty here and gets the fixed list, so the reply
    // still allows a bearer token and a JSON content type.
    response.set(http::field::access_control_allow_headers,
                 asked.empty() ? std::string_view("authorization, content-type, apikey")
                               : std::string_view(asked));
    response.set(http::field::access_control_max_age, "600");
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

} // namespace lumvo::backend

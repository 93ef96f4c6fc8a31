#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

// The application's pages call from their own URL scheme, so every answer carries
// Access-Control-Allow-Origin and preflights are answered for any route. No route relies
// on cookies across origins, so "*" gives away nothing a bearer token does not guard.
void add_cors_headers(const Request& request, http::fields& response);
bool is_preflight(const Request& request);
StringResponse preflight_reply(const Request& request);

} // namespace lumvo::backend

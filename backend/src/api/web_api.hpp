#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// Everything under /api on the web origin:
//   POST /api/auth/desktop/exchange {code}   one-time code -> session (no Authorization)
//   GET  /api/user/profile                   {profile: {id, email, created_at}}
//   /api/devices..., /api/transfers, /api/pairing/channel/...  (see their headers)
StringResponse handle_web_api(Hub& hub, const Request& request);

} // namespace lumvo::backend

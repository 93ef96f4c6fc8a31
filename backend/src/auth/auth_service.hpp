#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// /auth/v1, in the shape @supabase/supabase-js expects, errors included:
//   POST /auth/v1/token?grant_type=refresh_token {refresh_token}
//   POST /auth/v1/token?grant_type=password {email, password}   (how a phone signs in)
//   POST /auth/v1/signup {email, password}
//   GET  /auth/v1/user
// Every request must carry the publishable key in `apikey`.
StringResponse handle_auth(Hub& hub, const Request& request);

} // namespace lumvo::backend

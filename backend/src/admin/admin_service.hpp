#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// The test-control interface under /admin, authenticated by the token printed at start:
//   GET    /admin/requests?since=N    request log entries after seq N
//   DELETE /admin/requests            empty the log
//   GET|POST|DELETE /admin/faults     list, add ({method?, path, count?, status?, body?,
//                                     content_type?, delay_ms?, drop?}), remove all
//   POST   /admin/users/expire-tokens {email|user_id, revoke_refresh?}
//   GET    /admin/pairing?installation_id=X    channels of that installation
//   POST   /admin/pairing/end         {channel_id, status: 404|410}
StringResponse handle_admin(Hub& hub, const Request& request);

} // namespace lumvo::backend

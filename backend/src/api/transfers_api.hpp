#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// POST /api/transfers   one `transfers` row per request: `encrypted_payload` is stored as
//                       `content`, `transfer_type` as `file_type`; the server sets `id`,
//                       `created_at` and `status`; observers hear of the insert.
// GET  /api/transfers?limit=&offset=   {transfers: [...]} of the caller's devices, newest
//                       first, with `receiver` and `sender` {id, name}.
StringResponse handle_transfers_api(Hub& hub, const Request& request, std::string_view query);

} // namespace lumvo::backend

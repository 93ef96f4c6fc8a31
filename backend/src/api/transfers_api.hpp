#pragma once

#include "net/http_types.hpp"
#include "store/database.hpp"
#include "store/records.hpp"

namespace lumvo::backend {

class Hub;

// POST /api/transfers   one `transfers` row per request: `encrypted_payload` is stored as
//                       `content`, `transfer_type` as `file_type`; the server sets `id`,
//                       `created_at` and `status`; observers hear of the insert.
// GET  /api/transfers?limit=&offset=   {transfers: [...]} of the caller's devices, newest
//                       first, with `receiver` and `sender` {id, name}.
StringResponse handle_transfers_api(Hub& hub, const Request& request, std::string_view query);

// Stores one `transfers` row as given (every column of `record`; the caller has checked it).
lumvo::Result<void> store_transfer(Database& db, const TransferRecord& record);

// The answer to a created transfer: 201 {transfer: {id, status, created_at}}.
StringResponse transfer_created_reply(const Request& request, const TransferRecord& record);

} // namespace lumvo::backend

#pragma once

// The hand-off between the HTTP side of lumvo-backend and its realtime service. The HTTP
// session calls these; the realtime service implements them in this folder (the
// placeholder answers 404 until it exists).

#include "net/http_types.hpp"

#include <memory>

namespace lumvo::backend {
class Hub;
}

namespace lumvo::backend::realtime {

class Service;

// Called once after the hub exists and before the listener accepts; the returned object
// lives until the server stops (register a HubObserver here). May return nullptr.
std::shared_ptr<Service> start(Hub& hub, net::io_context& ioc);

// False while no realtime service is built in: upgrades are then answered 404.
bool available();

// Takes over the connection of a WebSocket upgrade request for /realtime/v1/websocket
// (the query is still on the target). The TLS handshake is done; the request's header was
// read with Beast's parser (an upgrade with a body never gets here) and is handed over
// unanswered. Logs the upgrade and applies the key check and the upgrade switches. Runs on
// the connection's strand.
void accept_websocket(Hub& hub, TlsStream stream, Request request);

// Every other request whose path starts with /realtime/v1/ (for example
// POST /realtime/v1/api/broadcast). CORS headers, the request log and injected faults
// are applied by the caller.
StringResponse handle_http(Hub& hub, const Request& request);

// The realtime switches of the admin interface (the caller has checked the admin token):
// GET /admin/realtime answers the connection count; POST /admin/realtime takes
// {refuse_join, unanswered_join, mismatch_bindings: topic prefix ("" for all) or null,
//  heartbeats, binary_broadcasts: booleans, drop_connections: true,
//  refuse_upgrades_ms, hold_upgrades_ms: a window from now in milliseconds, 0 or null off}.
StringResponse handle_admin(Hub& hub, const Request& request);

} // namespace lumvo::backend::realtime

#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// Picks the service for a request by its path and adds the CORS headers to the answer.
Reply route_request(Hub& hub, IncomingRequest& incoming);

} // namespace lumvo::backend

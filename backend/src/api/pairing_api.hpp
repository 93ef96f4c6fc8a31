#pragma once

#include "net/http_types.hpp"

#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>

namespace lumvo::backend {

class Hub;

// POST /api/pairing/channel/start     {installation_id, poll_secret, device_name?,
//      device_type?}; with a bearer token the channel adds a device to that account
//      (add_device), without one it signs the desktop in (desktop_auth).
// GET  /api/pairing/channel/status?channel_id=   X-Pair-Secret only. "pending"; then
//      "ready" with the same one-time code until it is exchanged, or "paired", until the
//      channel's lifetime ends. Unknown: 404; ended, expired or code used: 410.
// POST /api/pairing/channel/approve   {channel_id}, as the approving phone (bearer).
StringResponse handle_pairing_api(Hub& hub, const Request& request, std::string_view path,
                                  std::string_view query);

// Admin: channels of an installation, newest first.
lumvo::Result<nlohmann::json> pairing_channels_of(Hub& hub, const std::string& installation_id);
// Admin: ends a channel so status answers 410 (`gone`) or 404. False: no such channel.
lumvo::Result<bool> end_pairing_channel(Hub& hub, const std::string& channel_id, bool gone);

} // namespace lumvo::backend

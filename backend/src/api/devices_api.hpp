#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// GET  /api/devices                       {devices: [...]} of the caller's account
// POST /api/devices/register-desktop      {installation_id, name, platform,
//                                          device_fingerprint, transfer_public_key}
// POST /api/devices/register              {installation_id, name, platform, type
//                                          ("mobile" | "web"), public_key}: phones, browsers
// Registration keeps one row per installation and account and updates it on every call.
StringResponse handle_devices_api(Hub& hub, const Request& request, std::string_view path);

} // namespace lumvo::backend

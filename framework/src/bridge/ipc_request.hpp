#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"
#include "platform/backend.hpp"

#include <string>
#include <string_view>

namespace framework {

// A page call decoded from its request: ".../__ipc__/<call id>?cmd=<name>" with the
// JSON arguments as the body, or "...&args=<JSON>" with a raw binary body.
struct IpcCall {
    std::string command;
    nlohmann::json args;
    Bytes body;
};

Result<IpcCall> decode_ipc_request(const platform::IpcRequest& request);

// Percent-decoding of one query value ("+" stays "+": the page encodes with
// encodeURIComponent). Malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

} // namespace framework

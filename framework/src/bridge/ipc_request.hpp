#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <optional>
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

// Takes the body by value so that a binary body (up to whole files) moves into the call
// instead of being copied.
Result<IpcCall> decode_ipc_request(std::string_view query, Bytes payload);

// The decoded value of `key` in a request's query ("a=1&b=2"); nullopt when it is absent.
std::optional<std::string> query_value(std::string_view query, std::string_view key);

// Percent-decoding of one query value ("+" stays "+": the page encodes with
// encodeURIComponent). Malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

} // namespace framework

#pragma once

#include "admin/faults.hpp"
#include "net/http_types.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace lumvo::backend {

// A JSON answer with the request's HTTP version and keep-alive.
StringResponse json_reply(http::status status, const Request& request, const nlohmann::json& body);
// {"error": code, "message": message}: the form of every web-API error.
StringResponse error_reply(http::status status, const Request& request, std::string_view code,
                           std::string_view message);
StringResponse text_reply(http::status status, const Request& request, std::string body,
                          std::string_view content_type);
StringResponse empty_reply(http::status status, const Request& request);
// The answer an injected fault asks for.
StringResponse fault_reply(const Fault& fault, const Request& request);

// The request as the request log keeps it: a JSON object's text.
std::string describe_request(const IncomingRequest& incoming);

} // namespace lumvo::backend

#pragma once

#include "net/http_types.hpp"

#include <string_view>

namespace lumvo::backend {

class Hub;

// The largest object: 50 MiB of plaintext plus the 16-byte secret-box tag.
inline constexpr std::uint64_t s3_max_object_size = 52'428'816;
inline constexpr std::string_view s3_prefix = "/storage/v1/s3";

bool is_s3_path(std::string_view path);
// An S3-style XML error document.
StringResponse s3_error_reply(http::status status, const Request& request, std::string_view message,
                              std::string_view code = {});
// PUT, GET and DELETE of one object under /storage/v1/s3/<bucket>/<key>.
Reply handle_s3(Hub& hub, IncomingRequest& incoming);

// What the header alone decides: the signature (the header carries the payload's hash or
// UNSIGNED-PAYLOAD), the bucket and the key. Answers the refusal, or nothing when the
// request may go on; an upload is checked this way before any of its body is read.
std::optional<StringResponse> refuse_s3_header(Hub& hub, const Request& request);

} // namespace lumvo::backend

#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace lumvo::phone {

struct S3Credentials {
    std::string access_key;
    std::string secret_key;
    std::string region;
};

// Percent-encodes one object-key segment: everything but ASCII letters, digits and "-._~".
std::string encode_key_segment(std::string_view segment);
// Encodes each "/"-separated segment on its own.
std::string encode_object_key(std::string_view key);

// The headers that sign one S3 request the way every device of the account signs it:
// AWS4-HMAC-SHA256, service "s3", payload "UNSIGNED-PAYLOAD", signed headers host,
// x-amz-content-sha256 and x-amz-date. `path` is already encoded; the query is empty.
std::vector<std::string> sign_s3_request(std::string_view method, std::string_view host,
                                         std::string_view path, const S3Credentials& credentials,
                                         std::chrono::system_clock::time_point when);

} // namespace lumvo::phone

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

// The headers that sign one S3 request the way every device of the account signs it:
// AWS4-HMAC-SHA256, service "s3", payload "UNSIGNED-PAYLOAD", signed headers host,
// x-amz-content-sha256 and x-amz-date. `path` is already encoded (util/aws_signature.hpp's
// uri_encode_path); the query is empty.
std::vector<std::string> sign_s3_request(std::string_view method, std::string_view host,
                                         std::string_view path, const S3Credentials& credentials,
                                         std::chrono::system_clock::time_point when);

} // namespace lumvo::phone

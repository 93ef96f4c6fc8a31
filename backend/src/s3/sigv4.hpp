#pragma once

#include "util/clock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Verification of AWS Signature Version 4 in the Authorization header, as S3 does it:
// canonical URI with each path segment encoded once, canonical query, the signed headers
// named by the request, and the payload hash taken from X-Amz-Content-Sha256.
namespace lumvo::backend::sigv4 {

struct Credentials {
    std::string access_key;
    std::string secret_key;
    std::string region;
    std::string service = "s3";
};

struct RequestView {
    std::string_view method;
    std::string_view target; // path and query as sent
    // Every header as sent, names in any case.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
};

struct Accepted {
    // "UNSIGNED-PAYLOAD", or the 64 lowercase hex digits the body must hash to.
    std::string payload_hash;
};

struct Refused {
    int status;
    std::string code; // the S3 error code
    std::string message;
};

using Outcome = std::variant<Accepted, Refused>;

Outcome verify(const RequestView& request, const Credentials& credentials, SystemTime now,
               std::chrono::seconds max_skew = std::chrono::minutes(15));

// Parts exposed for tests.
std::optional<std::string> canonical_uri(std::string_view path);
std::optional<std::string> canonical_query(std::string_view query);

} // namespace lumvo::backend::sigv4

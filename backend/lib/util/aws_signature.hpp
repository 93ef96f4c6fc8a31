#pragma once

#include <string>
#include <string_view>

// The parts of AWS Signature Version 4 that a signer and a verifier compute alike: the URI
// encoding of canonical forms and the signature over a canonical request. lumvo-backend
// verifies with them and lumvo-phone signs with them, so both sides derive the same bytes.
namespace lumvo::backend::aws {

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex).
std::string uri_encode(std::string_view text);
// The same for each "/"-separated segment of a path; the slashes stay.
std::string uri_encode_path(std::string_view path);

// "<date>/<region>/<service>/aws4_request"; `date` is the YYYYMMDD of the request time.
struct Scope {
    std::string_view date;
    std::string_view region;
    std::string_view service;

    std::string text() const;
};

// The lower-case hex signature of `canonical_request`, signed at `amz_date`
// ("20130524T000000Z") with the key derived from `secret_key` for `scope`.
std::string signature(std::string_view secret_key, std::string_view amz_date, const Scope& scope,
                      std::string_view canonical_request);

} // namespace lumvo::backend::aws

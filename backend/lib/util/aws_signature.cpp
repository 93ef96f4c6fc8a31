#include "util/aws_signature.hpp"

#include "util/crypto.hpp"
#include "util/url.hpp"

namespace lumvo::backend::aws {

namespace {

std::string_view as_key(const crypto::Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

} // namespace

std::string uri_encode(std::string_view text) {
    return percent_encode(text, is_unreserved);
}

std::string uri_encode_path(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        out += uri_encode(path.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return out;
        out.push_back('/');
        start = slash + 1;
    }
}

std::string Scope::text() const {
    return std::string(date) + "/" + std::string(region) + "/" + std::string(service) +
           "/aws4_request";
}

std::string signature(std::string_view secret_key, std::string_view amz_date, const Scope& scope,
                      std::string_view canonical_request) {
    const std::string string_to_sign = "AWS4-HMAC-SHA256\n" + std::string(amz_date) + "\n" +
                                       scope.text() + "\n" +
                                       crypto::to_hex(crypto::sha256(canonical_request));
    const auto k_date = crypto::hmac_sha256("AWS4" + std::string(secret_key), scope.date);
    const auto k_region = crypto::hmac_sha256(as_key(k_date), scope.region);
    const auto k_service = crypto::hmac_sha256(as_key(k_region), scope.service);
    const auto k_signing = crypto::hmac_sha256(as_key(k_service), "aws4_request");
    return crypto::to_hex(crypto::hmac_sha256(as_key(k_signing), string_to_sign));
}

} // namespace lumvo::backend::aws

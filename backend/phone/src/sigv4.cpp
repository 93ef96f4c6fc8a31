#include "sigv4.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <sodium.h>

namespace lumvo::phone {
namespace {

using Digest = std::array<unsigned char, 32>;

Digest hmac(std::string_view key, std::string_view data) {
    Digest out{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
    crypto_auth_hmacsha256_final(&state, out.data());
    return out;
}

std::string_view as_text(const Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

std::string hex(const unsigned char* data, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

std::string sha256_hex(std::string_view data) {
    Digest out{};
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
    return hex(out.data(), out.size());
}

std::string format_time(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

std::string encode_key_segment(std::string_view segment) {
    std::string out;
    for (unsigned char c : segment) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string encode_object_key(std::string_view key) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = key.find('/', start);
        out += encode_key_segment(key.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            return out;
        }
        out.push_back('/');
        start = slash + 1;
    }
}

std::vector<std::string> sign_s3_request(std::string_view method, std::string_view host,
                                         std::string_view path, const S3Credentials& credentials,
                                         std::chrono::system_clock::time_point when) {
    const std::string amz_date = format_time(when, "%Y%m%dT%H%M%SZ");
    const std::string date = amz_date.substr(0, 8);
    const std::string scope = date + "/" + credentials.region + "/s3/aws4_request";
    const std::string signed_headers = "host;x-amz-content-sha256;x-amz-date";
    const std::string canonical =
        std::string(method) + "\n" + std::string(path) + "\n\n" + "host:" + std::string(host) +
        "\n" + "x-amz-content-sha256:UNSIGNED-PAYLOAD\n" + "x-amz-date:" + amz_date + "\n\n" +
        signed_headers + "\n" + "UNSIGNED-PAYLOAD";
    const std::string to_sign =
        "AWS4-HMAC-SHA256\n" + amz_date + "\n" + scope + "\n" + sha256_hex(canonical);
    Digest key = hmac("AWS4" + credentials.secret_key, date);
    key = hmac(as_text(key), credentials.region);
    key = hmac(as_text(key), "s3");
    key = hmac(as_text(key), "aws4_request");
    const Digest signature = hmac(as_text(key), to_sign);
    return {
        "Authorization: AWS4-HMAC-SHA256 Credential=" + credentials.access_key + "/" + scope +
            ", SignedHeaders=" + signed_headers +
            ", Signature=" + hex(signature.data(), signature.size()),
        "X-Amz-Content-Sha256: UNSIGNED-PAYLOAD",
        "X-Amz-Date: " + amz_date,
    };
}

} // namespace lumvo::phone

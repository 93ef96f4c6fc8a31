#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Thin wrappers over libsodium for the few primitives the backend needs. Call
// sodium_init() (through init_crypto) once before any of them.
namespace lumvo::backend::crypto {

using Digest = std::array<unsigned char, 32>;

bool init_crypto();

std::string random_hex(std::size_t bytes);
// URL-safe base64 without padding: for tokens that travel in URLs, cookies and headers.
std::string random_token(std::size_t bytes);
// A random version-4 UUID, lowercase, 8-4-4-4-12.
std::string uuid_v4();

Digest sha256(std::string_view data);
Digest hmac_sha256(std::string_view key, std::string_view data);
std::string to_hex(const unsigned char* data, std::size_t size);
inline std::string to_hex(const Digest& digest) {
    return to_hex(digest.data(), digest.size());
}
std::vector<unsigned char> digest_bytes(const Digest& digest);

// Compares in time that depends only on the lengths, never on where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(const unsigned char* data, std::size_t size);
std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

// Slow salted hash for passwords (libsodium's crypto_pwhash_str).
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);

} // namespace lumvo::backend::crypto

#pragma once

#include <brotli/encode.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <string>
#include <vector>

// Helpers that read the fixture build output straight from disk and hash it with OpenSSL,
// so the tests compare the embedded table against facts computed without the build step.
namespace fixture {

inline const std::filesystem::path dist_dir{FIXTURE_DIST};

inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_asset(std::string_view key) {
    return read(dist_dir / std::filesystem::path(key.substr(1)));
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string csp_sha256(std::string_view bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, static_cast<int>(size));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

inline std::vector<std::uint8_t> brotli(std::string_view bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                          out.data());
    out.resize(size);
    return out;
}

} // namespace fixture

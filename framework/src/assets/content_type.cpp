/*
 * Chooses the MIME type of an asset in three steps: a known suffix of the key, then the leading
 * bytes, then a generic binary type. The suffix wins, so the bytes of a key ending in ".css" are
 * not examined.
 */
#include "framework/assets.hpp"

#include <array>
#include <cstring>

namespace framework {

namespace {

// The length is tested first, so short or empty input is a mismatch and memcmp stays inside the
// buffer.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix,
                       std::size_t offset = 0) {
    return bytes.size() >= offset + prefix.size() &&
           std::memcmp(bytes.data() + offset, prefix.data(), prefix.size()) == 0;
}

// Images are recognised by their signature rather than their name, so a renamed or
// mislabelled image still gets the type the webview needs to decode it.
std::optional<std::string> sniff_image(std::span<const std::uint8_t> bytes) {
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) {
        return "image/png";
    }
    if (starts_with_bytes(bytes, "\xff\xd8\xff")) {
        return "image/jpeg";
    }
    if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) {
        return "image/gif";
    }
    // RIFF is a container shared with other formats such as WAV; its form type follows the
    // four-byte tag and a four-byte size, hence offset 8.
    if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) {
        return "image/webp";
    }
    return std::nullopt;
}

} // namespace

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
    struct BySuffix {
        std::string_view suffix;
        std::string_view type;
    };
    constexpr std::array<BySuffix, 6> by_suffix{{{".html", "text/html"},
                                                 {".js", "text/javascript"},
                                                 {".mjs", "text/javascript"},
                                                 {".css", "text/css"},
                                                 {".json", "application/json"},
                                                 {".svg", "image/svg+xml"}}};
    // The comparison is case-sensitive, and ".mjs" does not end in ".js", so no key fits two
    // entries.
    for (const BySuffix& entry : by_suffix) {
        if (key.ends_with(entry.suffix)) {
            return std::string(entry.type);
        }
    }
    if (auto image = sniff_image(bytes)) {
        return *image;
    }
    return "application/octet-stream";
}

} // namespace framework

/*
 * Checks the content type chosen for a key and its bytes: text types follow from the key's suffix,
 * image types from the leading bytes, and whatever matches neither is `application/octet-stream`.
 */
#include "framework/assets.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TypeCase {
    std::string_view key;
    std::string_view bytes;
    std::string_view type;
};

// The length is given because the text contains NUL bytes; without it the view would end after the
// 8 signature bytes instead of holding all 16.
constexpr std::string_view png{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16};

TEST(ContentType, ComesFromTheSuffixOrForImagesFromTheBytes) {
    const std::vector<TypeCase> cases{
        TypeCase{"/index.html", "<!doctype html>", "text/html"},
        TypeCase{"/assets/index-Ab3_x-9Z.js", "export {}", "text/javascript"},
        TypeCase{"/assets/index-Q1w2E3r4.css", "body{}", "text/css"},
        TypeCase{"/logo.png", png, "image/png"}, TypeCase{"/picture", png, "image/png"},
        TypeCase{"/photo.jpg", "\xff\xd8\xff\xe0", "image/jpeg"},
        // An image name does not make bytes an image.
        TypeCase{"/logo.png", "not a png at all", "application/octet-stream"},
        TypeCase{"/short.png", "\x89PN", "application/octet-stream"},
        TypeCase{"/data.bin", "", "application/octet-stream"},
        // Only the suffix counts, not a name that merely contains it.
        TypeCase{"/index.html.bak", "<!doctype html>", "application/octet-stream"}};
    for (const TypeCase& c : cases) {
        // The cases keep their bytes as `char` so they can be written as literals; the view reads
        // the same memory as unsigned bytes without copying.
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                            c.bytes.size());
        EXPECT_EQ(framework::content_type_for(c.key, bytes), c.type) << c.key;
    }
}

} // namespace

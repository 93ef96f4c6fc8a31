#include "util/json_text.hpp"

#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

using namespace lumvo::backend;

namespace {
std::string library_dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace

// Replies built by hand must be the bytes the JSON library would have written.
TEST(JsonText, StringsComeOutAsTheLibraryWritesThem) {
    const std::string cases[] = {
        "",
        "plain text 123",
        "say \"hi\"",
        "back\\slash and /slash",
        std::string("nul\0byte", 8),
        "\b\f\n\r\t\x01\x1f",
        "del \x7f stays",
        "linux \xc2\xb7 6.1",     // valid UTF-8
        "emoji \xf0\x9f\x98\x80", // four bytes
        "cut \xe2\x82",           // truncated sequence: replaced
        "stray \xff byte",        // invalid byte: replaced
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string out;
        json_text::append_string(out, cases[i]);
        EXPECT_EQ(out, library_dump(cases[i])) << "case " << i;
    }
}

TEST(JsonText, NumbersAndLiteralsComeOutAsTheLibraryWritesThem) {
    for (std::int64_t value :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{52428816},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        std::string out;
        json_text::append_integer(out, value);
        EXPECT_EQ(out, library_dump(value));
    }
    std::string out;
    json_text::append_bool(out, true);
    json_text::append_bool(out, false);
    json_text::append_null(out);
    EXPECT_EQ(out, library_dump(true) + library_dump(false) + library_dump(nullptr));
}

#include "util/aws_signature.hpp"
#include "util/clock.hpp"
#include "util/url.hpp"

#include <gtest/gtest.h>

using namespace lumvo::backend;

TEST(Iso8601, AcceptsTheClientsFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
    };
    for (auto [text, valid] :
         {Case{"2025-01-31T09:05:07.123Z", true}, Case{"2025-01-31 09:05:07Z", true},
          Case{"2024-02-29T00:00:00+02:00", true}, Case{"2025-02-29T00:00:00Z", false},
          Case{"2025-01-31T09:05:07", false}, Case{"2025-13-01T00:00:00Z", false},
          Case{"yesterday", false}, Case{"2025-01-31T09:05:07.Z", false},
          Case{"2025-01-31T09:05:07.123Z; DROP TABLE devices", false}, Case{"", false}})
        EXPECT_EQ(parse_iso8601(text).has_value(), valid) << text;
    auto offset = parse_iso8601("2025-01-31T11:05:07.123+02:00");
    ASSERT_TRUE(offset);
    EXPECT_EQ(iso8601_ms(*offset), "2025-01-31T09:05:07.123Z");
    // X-Amz-Date drops the fraction; what a signer writes, the verifier reads back.
    EXPECT_EQ(amz_date(*offset), "20250131T090507Z");
    EXPECT_EQ(parse_amz_date(amz_date(*offset)), parse_amz_date("20250131T090507Z"));
}

TEST(Url, DecodesQueriesAndRefusesBrokenEscapes) {
    auto params = parse_query("channel_id=a%2Fb&next=%2Fauth%2Fdesktop%2Flink&x=a+b&flag");
    ASSERT_TRUE(params);
    EXPECT_EQ(first_param(*params, "channel_id"), "a/b");
    EXPECT_EQ(first_param(*params, "next"), "/auth/desktop/link");
    EXPECT_EQ(first_param(*params, "x"), "a b");
    EXPECT_EQ(first_param(*params, "flag"), "");
    EXPECT_FALSE(parse_query("a=%G1").has_value());
    EXPECT_FALSE(parse_query("a=%4").has_value());
    EXPECT_EQ(percent_encode_component("/auth/desktop link"), "%2Fauth%2Fdesktop%20link");
    // SigV4's canonical form escapes what encodeURIComponent keeps ("!'()*"); a path keeps
    // its slashes and escapes each segment alone.
    EXPECT_EQ(percent_encode_component("a!'()*~"), "a!'()*~");
    EXPECT_EQ(aws::uri_encode("a!'()*~/"), "a%21%27%28%29%2A~%2F");
    EXPECT_EQ(aws::uri_encode_path("u1/a b+c/x.enc"), "u1/a%20b%2Bc/x.enc");
}

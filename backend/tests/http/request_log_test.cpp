#include "admin/request_log.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumvo::backend;

TEST(RequestLog, DropsTheOldestEntriesPastItsCountOrByteBudget) {
    RequestLog by_count(3);
    for (int i = 0; i < 5; ++i)
        by_count.append({{"n", i}});
    auto kept = by_count.since(0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0]["n"], 2);
    EXPECT_EQ(by_count.since(4).size(), 1u);

    RequestLog by_bytes(100, 4096);
    for (int i = 0; i < 10; ++i)
        by_bytes.append({{"body", std::string(1000, 'x')}, {"n", i}});
    auto recent = by_bytes.since(0);
    EXPECT_LE(recent.size(), 4u);
    EXPECT_EQ(recent.back()["n"], 9);
    // An entry larger than the whole budget is still kept until the next one arrives.
    by_bytes.append({{"body", std::string(10000, 'y')}});
    EXPECT_EQ(by_bytes.since(0).size(), 1u);
}

// The byte budget counts each entry as it is stored, "seq" and "time" included: a budget of
// exactly two entries keeps both, one byte less keeps only the newer.
TEST(RequestLog, CountsEachEntryAtItsStoredSize) {
    const std::vector<nlohmann::json> shapes = {
        nlohmann::json::object(),
        {{"a", 1}, {"z", "last"}},
        {{"body", "caf\xc3\xa9 and a bad byte \xff"}, {"headers", {{"x", "y"}}}},
        {{"seq", "the client's own"}, {"n", 1}},
    };
    for (const auto& first : shapes) {
        for (const auto& second : shapes) {
            RequestLog probe;
            probe.append(first);
            probe.append(second);
            std::size_t both = 0;
            for (const auto& entry : probe.since(0))
                both += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();

            RequestLog exact(100, both);
            exact.append(first);
            exact.append(second);
            EXPECT_EQ(exact.since(0).size(), 2u) << first << " then " << second;

            RequestLog short_by_one(100, both - 1);
            short_by_one.append(first);
            short_by_one.append(second);
            EXPECT_EQ(short_by_one.since(0).size(), 1u) << first << " then " << second;
        }
    }
}

// An entry handed over as text reads back as the value it spells and counts at the same
// size, so the budget drops the same entries whichever way they came.
TEST(RequestLog, TextEntriesReadAndCountAsTheirValues) {
    const std::vector<nlohmann::json> shapes = {
        nlohmann::json::object(),
        {{"kind", "http"}, {"headers", {{"host", "localhost"}}}, {"body_size", 3}},
        {{"body", "caf\xc3\xa9 and a bad byte \xff"}, {"body_truncated", false}},
    };
    auto dump = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    for (const auto& shape : shapes) {
        RequestLog as_value;
        as_value.append(shape);
        as_value.append(shape);
        RequestLog as_text;
        as_text.append_text(dump(shape));
        as_text.append_text(dump(shape));
        auto values = as_value.since(0);
        auto texts = as_text.since(0);
        ASSERT_EQ(texts.size(), 2u);
        std::size_t both = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(texts[i]["seq"], values[i]["seq"]);
            values[i].erase("time");
            EXPECT_TRUE(texts[i].contains("time"));
            texts[i].erase("time");
            EXPECT_EQ(dump(texts[i]), dump(values[i])) << shape;
        }
        for (const auto& entry : as_text.since(0))
            both += dump(entry).size();

        RequestLog exact(100, both);
        exact.append_text(dump(shape));
        exact.append_text(dump(shape));
        EXPECT_EQ(exact.since(0).size(), 2u) << shape;
        RequestLog short_by_one(100, both - 1);
        short_by_one.append_text(dump(shape));
        short_by_one.append_text(dump(shape));
        EXPECT_EQ(short_by_one.since(0).size(), 1u) << shape;
        EXPECT_EQ(short_by_one.since(0)[0]["seq"], 2u);
    }
}

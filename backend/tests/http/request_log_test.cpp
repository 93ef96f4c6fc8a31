#include "admin/request_log.hpp"

#include <gtest/gtest.h>
#include <string>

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

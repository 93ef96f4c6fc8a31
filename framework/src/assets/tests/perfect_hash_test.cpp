#include "perfect_hash.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace framework;

TEST(PerfectHash, GivesEveryKeyASlotOfItsOwn) {
    // Far more keys than a real build output, with shared prefixes, so several keys share
    // each bucket and the displacement search has to work for its result.
    std::vector<std::string> names;
    for (int index = 0; index < 300; ++index) {
        names.push_back("/assets/chunk-" + std::to_string(index) + ".js");
    }
    std::vector<std::string_view> keys(names.begin(), names.end());
    auto layout = perfect_hash::build(keys);
    ASSERT_TRUE(layout.has_value()) << layout.error().message;
    ASSERT_EQ(layout.value().displacements.size(), 60u);

    std::vector<bool> seen(keys.size(), false);
    for (std::size_t key = 0; key < keys.size(); ++key) {
        auto hashes = perfect_hash::hash_key(keys[key], layout.value().seed);
        auto displacement =
            layout.value().displacements[hashes.bucket % layout.value().displacements.size()];
        std::size_t slot = perfect_hash::slot_of(hashes, displacement, keys.size());
        EXPECT_EQ(layout.value().slot_to_key[slot], key) << keys[key];
        EXPECT_FALSE(seen[slot]);
        seen[slot] = true;
    }
}

TEST(PerfectHash, RefusesDuplicateAndMissingKeys) {
    std::vector<std::string_view> duplicate{"/a", "/b", "/a"};
    EXPECT_FALSE(perfect_hash::build(duplicate).has_value());
    EXPECT_FALSE(perfect_hash::build({}).has_value());
}

} // namespace

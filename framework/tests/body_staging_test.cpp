/*
 * Checks how request bodies sent in parts are staged until their call takes them. The `send`
 * helper follows the order a real part needs: reserve a slot, copy the bytes into it, then report
 * it filled; `take` afterwards hands over the whole body or an error. Refusals are checked by
 * their exact message, so a changed wording breaks these tests. Expiry is tested by passing in
 * time points, so no test has to wait.
 */
#include "bridge/body_staging.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace framework {
namespace {

using namespace std::chrono_literals;

// Gives 3, 14, 25 and so on. For the sizes used here, at most 20, no byte repeats (the last is
// 212), so a part copied to the wrong place shows up when bodies are compared.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 11 + 3);
    }
    return bytes;
}

// Sends bytes [offset, offset + length) of `body` as one part of upload `id`.
Result<void> send(BodyStaging& staging, const std::string& owner, const std::string& id,
                  const Bytes& body, std::size_t offset, std::size_t length,
                  BodyStaging::Clock::time_point now = BodyStaging::Clock::now()) {
    // Each part states the size of the whole body, not just its own, so parts may arrive in any
    // order.
    auto slot = staging.slot(owner, id, body.size(), offset, length, now);
    if (!slot.has_value()) {
        return slot.error();
    }
    std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset), length, slot.value().begin());
    // Reserving a slot does not make its bytes count as received; this call does.
    staging.filled(owner, id, length);
    return ok();
}

TEST(BodyStaging, PartsInAnyOrderGatherIntoTheWholeBody) {
    auto body = pattern(10);
    struct Case {
        std::vector<std::pair<std::size_t, std::size_t>> parts; // offset, length
    };
    // One part alone, three parts in order, and the same three with the tail first. The last part
    // is shorter than the others, as 10 does not divide by 4.
    for (const auto& parts :
         {Case{{{0, 10}}}, Case{{{0, 4}, {4, 4}, {8, 2}}}, Case{{{8, 2}, {0, 4}, {4, 4}}}}) {
        BodyStaging staging;
        for (auto [offset, length] : parts.parts) {
            ASSERT_TRUE(send(staging, "main", "u1", body, offset, length).has_value());
        }
        auto whole = staging.take("main", "u1");
        ASSERT_TRUE(whole.has_value()) << whole.error().message;
        EXPECT_EQ(whole.value(), body);
        // Taking a body also removes the upload, so its room is not held any longer.
        EXPECT_EQ(staging.uploads(), 0u);
    }
}

// An upload belongs to the window that began it. Another window gets the same "no such upload" as
// for an unknown id, both when taking it and when adding to it.
TEST(BodyStaging, AnIncompleteOrForeignUploadIsNeverTakenAsWhole) {
    auto body = pattern(10);
    BodyStaging staging;
    ASSERT_TRUE(send(staging, "main", "u1", body, 0, 4).has_value());
    EXPECT_EQ(staging.take("other", "u1").error().message,
              "request body could not be read: no such upload");
    EXPECT_EQ(send(staging, "other", "u1", body, 4, 6).error().message,
              "request body could not be read: no such upload");
    // Only 4 of 10 bytes have come. The failed take also drops the upload, which is why the count
    // is 0 afterwards and a second take no longer finds it.
    EXPECT_EQ(staging.take("main", "u1").error().message,
              "request body could not be read: parts are missing");
    EXPECT_EQ(staging.uploads(), 0u);
    EXPECT_EQ(staging.take("main", "u1").error().message,
              "request body could not be read: no such upload");
}

TEST(BodyStaging, PartsThatDoNotFitTheirBodyAreRefused) {
    auto body = pattern(10);
    BodyStaging staging;
    ASSERT_TRUE(send(staging, "main", "u1", body, 0, 4).has_value());
    struct Case {
        std::size_t total, offset, length;
        std::string error;
    };
    // In order: 8 + 3 runs past 10; an empty part still may not start at 11; a part that would fit
    // a body of 12 contradicts the 10 stated by the first part; and the last repeats the part
    // already sent.
    for (const auto& c :
         {Case{10, 8, 3, "a part lies outside its body"},
          Case{10, 11, 0, "a part lies outside its body"},
          Case{12, 4, 4, "a part lies outside its body"}, Case{10, 0, 4, "a part came twice"}}) {
        auto slot = staging.slot("main", "u1", c.total, c.offset, c.length);
        ASSERT_FALSE(slot.has_value()) << c.offset;
        EXPECT_EQ(slot.error().message, "request body could not be read: " + c.error);
    }
    // An empty upload id is refused even though the part itself would fit.
    EXPECT_EQ(staging.slot("main", "", 10, 0, 1).error().message,
              "request body could not be read: a part names no upload");
}

// Adding up lengths cannot detect this fault. With 0+10 accepted, a part 5+10 would bring the sum
// to 20 of 20 bytes while bytes 15 to 19 never came, so shared bytes must be refused when the slot
// is asked for.
TEST(BodyStaging, PartsThatShareBytesAreRefusedSoNoGapPassesForWhole) {
    auto body = pattern(20);
    struct Case {
        std::vector<std::pair<std::size_t, std::size_t>> accepted; // offset, length
        std::size_t offset, length;
    };
    for (const auto& c : {
             Case{{{0, 10}}, 5, 10},          // starts inside the part before it
             Case{{{10, 10}}, 5, 10},         // ends inside the part after it
             Case{{{5, 5}}, 0, 20},           // covers a part
             Case{{{0, 10}}, 2, 3},           // lies inside a part
             Case{{{0, 5}, {15, 5}}, 4, 12},  // touches both neighbours
             Case{{{0, 10}, {12, 8}}, 9, 2},  // between two, reaching into the first
             Case{{{0, 10}, {12, 8}}, 10, 3}, // between two, reaching into the second
         }) {
        // A fresh staging for each case keeps the parts accepted in one from affecting the next.
        BodyStaging staging;
        for (auto [offset, length] : c.accepted) {
            ASSERT_TRUE(send(staging, "main", "u1", body, offset, length).has_value());
        }
        auto slot = staging.slot("main", "u1", body.size(), c.offset, c.length);
        ASSERT_FALSE(slot.has_value()) << c.offset << "+" << c.length;
        EXPECT_EQ(slot.error().message, "request body could not be read: parts overlap");
    }
    // Neighbours that only touch are fine.
    BodyStaging staging;
    // The last part fills the gap from 5 to 10 exactly, meeting a neighbour on both sides without
    // sharing a byte.
    for (auto [offset, length] : {std::pair{10, 10}, std::pair{0, 5}, std::pair{5, 5}}) {
        ASSERT_TRUE(send(staging, "main", "u1", body, offset, length).has_value());
    }
    EXPECT_EQ(staging.take("main", "u1").value(), body);
}

TEST(BodyStaging, UntakenUploadsExpireAndTheirBytesAreBounded) {
    auto start = BodyStaging::Clock::now();
    // Uploads may wait for one minute, and 16 bytes may be held.
    BodyStaging staging(1min, 16);
    auto body = pattern(10);
    ASSERT_TRUE(send(staging, "main", "u1", body, 0, 4, start).has_value());
    // Room is counted by the stated body size, not by what has arrived: 10 + 10 exceeds 16,
    // although the first upload has sent only 4 bytes and this part has just 1.
    EXPECT_EQ(staging.slot("main", "u2", 10, 0, 1, start).error().message,
              "request body could not be read: too many bytes waiting for their calls");
    // A minute on, the first upload is dropped and its room is free again.
    ASSERT_TRUE(send(staging, "main", "u2", body, 0, 10, start + 2min).has_value());
    EXPECT_EQ(staging.uploads(), 1u);
    EXPECT_EQ(staging.take("main", "u1").error().message,
              "request body could not be read: no such upload");
    EXPECT_EQ(staging.take("main", "u2").value(), body);
    // Expired by the time its call comes, an upload is not taken either.
    ASSERT_TRUE(send(staging, "main", "u3", body, 0, 10, start + 2min).has_value());
    // The upload is complete but two minutes old against a limit of one, so age alone is enough to
    // refuse it.
    EXPECT_EQ(staging.take("main", "u3", start + 4min).error().message,
              "request body could not be read: no such upload");
}

TEST(BodyStaging, AnAbandonedUploadIsDroppedAndHoldsNoOtherWindowBack) {
    auto body = pattern(10);
    // The limit equals one whole body, so a single unfinished upload uses up its window's room.
    BodyStaging staging(std::chrono::minutes(1), 10);
    ASSERT_TRUE(send(staging, "main", "u1", body, 0, 4).has_value());
    // A window's own uploads count against its room, another window's do not.
    EXPECT_EQ(staging.slot("main", "u2", 10, 0, 1).error().message,
              "request body could not be read: too many bytes waiting for their calls");
    // Accepted while "main" is full, which shows that the limit applies to each window by itself.
    ASSERT_TRUE(send(staging, "other", "o1", body, 0, 4).has_value());

    // An id is dropped only for its owner. The count of 1 below shows that this call left "o1"
    // alone and the next one removed "u1".
    staging.drop("main", "o1"); // not its upload
    staging.drop("main", "u1");
    EXPECT_EQ(staging.uploads(), 1u);
    EXPECT_EQ(staging.take("main", "u1").error().message,
              "request body could not be read: no such upload");
    // Needs all 10 bytes of room, so it passes only if dropping "u1" gave them back.
    ASSERT_TRUE(send(staging, "main", "u2", body, 0, 10).has_value());

    // Without an id, the drop covers what the window has staged; "u2" of the other window survives
    // and is taken below.
    staging.drop("other");
    EXPECT_EQ(staging.take("other", "o1").error().message,
              "request body could not be read: no such upload");
    ASSERT_TRUE(send(staging, "other", "o2", body, 0, 10).has_value());
    EXPECT_EQ(staging.take("main", "u2").value(), body);
    EXPECT_EQ(staging.take("other", "o2").value(), body);
}

// Expired uploads can be cleared by `drop_expired` alone, with no later part or take to trigger
// it. At 30 seconds the upload is within its minute and stays; at two minutes it goes.
TEST(BodyStaging, ExpiryNeedsNoFurtherCall) {
    auto start = BodyStaging::Clock::now();
    BodyStaging staging(1min);
    ASSERT_TRUE(send(staging, "main", "u1", pattern(10), 0, 4, start).has_value());
    staging.drop_expired(start + 30s);
    EXPECT_EQ(staging.uploads(), 1u);
    staging.drop_expired(start + 2min);
    EXPECT_EQ(staging.uploads(), 0u);
}

} // namespace
} // namespace framework

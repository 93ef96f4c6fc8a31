#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/stream_bytes.hpp"

#include <gtest/gtest.h>

namespace framework::platform::gtk {
namespace {

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

GObjectPtr<GInputStream> stream_over(const Bytes& bytes) {
    GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
    return GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data.get()));
}

// The announced size only shapes the buffer: a body shorter, longer or exactly as long as
// announced, or announced as unknown (0), arrives whole and unpadded.
TEST(ReadStreamToEnd, EveryBodyArrivesWholeWhateverSizeWasAnnounced) {
    constexpr std::size_t mib = 1024 * 1024;
    struct Case {
        std::size_t size;
        std::size_t announced;
    };
    for (auto [size, announced] :
         {Case{0, 0}, Case{0, 10}, Case{1, 0}, Case{1, 1}, Case{64 * 1024, 0},
          Case{64 * 1024 + 1, 0}, Case{3 * mib, 3 * mib}, Case{3 * mib, 3 * mib - 1},
          Case{3 * mib, 3 * mib + 1}, Case{3 * mib + 5, 0}, Case{2 * mib, mib / 2}}) {
        auto bytes = pattern(size);
        auto stream = stream_over(bytes);
        auto read = read_stream_to_end(stream.get(), announced);
        ASSERT_TRUE(read.has_value()) << size << " announced " << announced;
        EXPECT_EQ(read.value(), bytes) << size << " announced " << announced;
    }
}

// The page announces the size; a figure far above the body must not stay committed with it.
TEST(ReadStreamToEnd, RoomFarBeyondTheBodyIsGivenBack) {
    constexpr std::size_t mib = 1024 * 1024;
    for (auto [size, announced] :
         {std::pair{std::size_t{0}, 64 * mib}, std::pair{10 * mib, 64 * mib},
          std::pair{5 * mib, std::size_t{0}}}) {
        auto bytes = pattern(size);
        auto stream = stream_over(bytes);
        auto read = read_stream_to_end(stream.get(), announced);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read.value(), bytes);
        EXPECT_LE(read.value().capacity(), size + mib) << size << " announced " << announced;
    }
}

TEST(ReadStreamToEnd, AReadErrorFailsTheWholeBody) {
    auto stream = stream_over(pattern(100));
    ASSERT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
    auto read = read_stream_to_end(stream.get(), 100);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().message.starts_with("request body could not be read: "))
        << read.error().message;
}

// A part fills exactly its place: one byte short or over is an error, never a silent pad
// or cut.
TEST(ReadStreamInto, APartMustHoldExactlyItsLength) {
    struct Case {
        std::size_t sent, place;
        bool fits;
    };
    for (auto [sent, place, fits] : {Case{0, 0, true}, Case{5, 5, true}, Case{4, 5, false},
                                     Case{6, 5, false}, Case{70000, 70000, true}}) {
        auto bytes = pattern(sent);
        auto stream = stream_over(bytes);
        Bytes destination(place);
        auto read = read_stream_into(stream.get(), destination);
        EXPECT_EQ(read.has_value(), fits) << sent << " into " << place;
        if (fits) {
            EXPECT_EQ(destination, bytes);
        } else {
            EXPECT_EQ(read.error().message,
                      "request body could not be read: a part differs from its length");
        }
    }
}

} // namespace
} // namespace framework::platform::gtk

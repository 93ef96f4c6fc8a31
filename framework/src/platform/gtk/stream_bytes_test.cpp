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

TEST(ReadStreamToEnd, AReadErrorFailsTheWholeBody) {
    auto stream = stream_over(pattern(100));
    ASSERT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
    auto read = read_stream_to_end(stream.get(), 100);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().message.starts_with("request body could not be read: "))
        << read.error().message;
}

} // namespace
} // namespace framework::platform::gtk

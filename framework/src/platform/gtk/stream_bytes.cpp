#include "platform/gtk/stream_bytes.hpp"

#include "framework/large_buffer.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <algorithm>

namespace framework::platform::gtk {

namespace {

// An announced size is believed only this far: it comes from the page.
constexpr std::size_t largest_expected = std::size_t{1} << 30;
constexpr std::size_t smallest_growth = 64 * 1024;
// Room left unused beyond this is given back once the body is read: the buffer travels on
// with the call, and a size announced far too large (or a doubling) would otherwise hold
// memory the body never needed for as long as the command runs.
constexpr std::size_t most_unused = 1024 * 1024;

} // namespace

Result<Bytes> read_stream_to_end(GInputStream* stream, std::size_t expected_size) {
    // One byte beyond the announced size, so that a body of exactly that size ends with a
    // read of 0 into room that is already there instead of a reallocation.
    Bytes body = make_large_buffer(std::min(expected_size, largest_expected) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == body.size()) {
            body.resize(std::max(body.size() * 2, smallest_growth));
        }
        GError* error = nullptr;
        gssize read =
            g_input_stream_read(stream, body.data() + used, body.size() - used, nullptr, &error);
        if (read < 0) {
            return to_error(error, "request body could not be read");
        }
        if (read == 0) {
            body.resize(used);
            if (body.capacity() - used > most_unused) {
                body.shrink_to_fit();
            }
            return body;
        }
        used += static_cast<std::size_t>(read);
    }
}

Result<void> read_stream_into(GInputStream* stream, std::span<std::uint8_t> destination) {
    gsize filled = 0;
    GError* error = nullptr;
    // An empty place has no buffer at all, which GLib's read refuses.
    if (!destination.empty() &&
        !g_input_stream_read_all(stream, destination.data(), destination.size(), &filled, nullptr,
                                 &error)) {
        return to_error(error, "request body could not be read");
    }
    std::uint8_t beyond = 0;
    gssize more = g_input_stream_read(stream, &beyond, 1, nullptr, &error);
    if (more < 0) {
        return to_error(error, "request body could not be read");
    }
    if (filled != destination.size() || more != 0) {
        return make_error("request body could not be read: a part differs from its length");
    }
    return {};
}

} // namespace framework::platform::gtk

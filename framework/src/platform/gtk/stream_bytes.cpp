#include "platform/gtk/stream_bytes.hpp"

#include "framework/large_buffer.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <algorithm>

namespace framework::platform::gtk {

namespace {

// An announced size is believed only this far: it comes from the page.
constexpr std::size_t largest_expected = std::size_t{1} << 30;
constexpr std::size_t smallest_growth = 64 * 1024;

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
            return body;
        }
        used += static_cast<std::size_t>(read);
    }
}

} // namespace framework::platform::gtk

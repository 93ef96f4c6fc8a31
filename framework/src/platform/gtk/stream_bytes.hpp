#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <gio/gio.h>
#include <span>

namespace framework::platform::gtk {

// Everything left in `stream`, in one vector. `expected_size` is what the sender announced
// (0 when unknown, believed up to 1 GiB); it only sizes the first allocation, so a wrong
// figure never changes the bytes, but one too large commits that much memory while the
// body is read (the room left over is given back afterwards). A read error fails the
// whole read: a body cut short must not reach a command as if it were whole.
Result<Bytes> read_stream_to_end(GInputStream* stream, std::size_t expected_size);

// Fills `destination` with the whole of `stream`, which must hold exactly that many bytes.
Result<void> read_stream_into(GInputStream* stream, std::span<std::uint8_t> destination);

} // namespace framework::platform::gtk

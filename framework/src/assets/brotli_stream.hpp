#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace framework {

// Decompresses one complete brotli stream through fixed 4,096-byte input and output
// buffers. Nothing when the stream is damaged, cut short or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

} // namespace framework

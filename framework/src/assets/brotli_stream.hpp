#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace framework {

// Decompresses one complete brotli stream, read in place 4,096 bytes at a time, through a
// fixed 4,096-byte output buffer. Nothing when the stream is damaged, cut short or
// followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

} // namespace framework

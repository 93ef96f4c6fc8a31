#pragma once

#include "framework/assets.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The hash-and-displace perfect hash behind AssetTable. The build step and the run-time
// lookup must hash keys identically, so both use this one definition.
namespace framework::perfect_hash {

// Keys per bucket: one displacement pair serves this many keys, rounded up.
inline constexpr std::size_t keys_per_bucket = 5;

struct KeyHashes {
    std::uint32_t bucket = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

KeyHashes hash_key(std::string_view key, std::uint64_t seed);

inline std::size_t bucket_count(std::size_t key_count) {
    return (key_count + keys_per_bucket - 1) / keys_per_bucket;
}

inline std::size_t slot_of(const KeyHashes& hashes, PerfectHashDisplacement displacement,
                           std::size_t slot_count) {
    // Unsigned 32-bit arithmetic wraps by definition, which the build step relies on too.
    std::uint32_t mixed = displacement.d1 + hashes.f1 * displacement.d0 + hashes.f2;
    return mixed % slot_count;
}

struct Layout {
    std::uint64_t seed = 0;
    std::vector<PerfectHashDisplacement> displacements;
    // slot_to_key[slot] is the index into the keys given to `build` of the key stored there.
    std::vector<std::size_t> slot_to_key;
};

// Finds a seed and displacements that give every key a slot of its own. Fails for duplicate
// or no keys. Deterministic: the same keys always give the same layout.
Result<Layout> build(std::span<const std::string_view> keys);

} // namespace framework::perfect_hash

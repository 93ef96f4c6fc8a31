/*
 * Builds a minimal perfect hash: as many slots as keys, with each key in a slot of its own. Keys
 * are hashed into buckets, and for each bucket a displacement pair is searched that sends its
 * members to free slots. When a bucket cannot be placed, the whole attempt is dropped and the next
 * seed tried.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string>

namespace framework::perfect_hash {

namespace {

std::uint64_t mix64(std::uint64_t value) {
    // The splitmix64 finaliser: every input bit affects every output bit.
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return value;
}

// Bounds the search, so build ends with an error instead of running on.
constexpr std::uint64_t max_seeds = 4096;

} // namespace

KeyHashes hash_key(std::string_view key, std::uint64_t seed) {
    // FNV-1a over the key, started from a basis that depends on the seed so that a new seed
    // separates keys that collided under the old one.
    std::uint64_t state = 0xcbf29ce484222325ULL ^ mix64(seed);
    for (unsigned char byte : key) {
        state ^= byte;
        state *= 0x100000001b3ULL;
    }
    // Two mixed words supply three 32-bit values: the halves of the first give bucket and f1, the
    // low half of the second gives f2.
    std::uint64_t first = mix64(state);
    std::uint64_t second = mix64(state ^ 0x9e3779b97f4a7c15ULL);
    return KeyHashes{static_cast<std::uint32_t>(first >> 32), static_cast<std::uint32_t>(first),
                     static_cast<std::uint32_t>(second)};
}

namespace {

// Places every bucket under `seed`, largest bucket first; nothing when some bucket finds
// no displacement that fits.
std::optional<Layout> try_seed(std::span<const std::string_view> keys, std::uint64_t seed) {
    // Twelve keys, for example, get 12 slots and 3 buckets.
    const std::size_t slot_count = keys.size();
    const std::size_t buckets = bucket_count(slot_count);
    std::vector<KeyHashes> hashes;
    hashes.reserve(keys.size());
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        hashes.push_back(hash_key(keys[index], seed));
        members[hashes.back().bucket % buckets].push_back(index);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // Large buckets need several free slots at once, so they go first while the table is still
    // empty. The stable sort keeps ties in index order, which keeps the layout reproducible.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return members[left].size() > members[right].size();
    });

    // keys.size() is no valid key index and marks a slot as free.
    Layout layout{seed, std::vector<PerfectHashDisplacement>(buckets),
                  std::vector<std::size_t>(slot_count, keys.size())};
    std::vector<std::size_t> taken;
    for (std::size_t bucket : order) {
        // An empty bucket needs no search and keeps its initial displacement.
        bool placed = members[bucket].empty();
        for (std::uint32_t d0 = 0; !placed && d0 < slot_count; ++d0) {
            for (std::uint32_t d1 = 0; !placed && d1 < slot_count; ++d1) {
                taken.clear();
                for (std::size_t key : members[bucket]) {
                    // With f1 = 7, f2 = 3 and the pair {1, 2}, the sum is 2 + 7 + 3 = 12, which is
                    // slot 0 of 12.
                    std::size_t slot = slot_of(hashes[key], {d0, d1}, slot_count);
                    if (layout.slot_to_key[slot] != keys.size() ||
                        std::find(taken.begin(), taken.end(), slot) != taken.end()) {
                        break;
                    }
                    // Slots are only noted here, so that a second member of the same bucket cannot
                    // claim one of them.
                    taken.push_back(slot);
                }
                // The sizes agree only if no member broke off the loop. The layout is written only
                // then, so failed pairs leave no trace in it.
                if (taken.size() == members[bucket].size()) {
                    for (std::size_t position = 0; position < taken.size(); ++position) {
                        layout.slot_to_key[taken[position]] = members[bucket][position];
                    }
                    layout.displacements[bucket] = {d0, d1};
                    placed = true;
                }
            }
        }
        if (!placed) {
            return std::nullopt;
        }
    }
    return layout;
}

} // namespace

Result<Layout> build(std::span<const std::string_view> keys) {
    if (keys.empty()) {
        return make_error("a perfect hash needs at least one key");
    }
    // Equal keys hash alike under every seed and could never be separated, so they are refused
    // before the search.
    std::set<std::string_view> distinct(keys.begin(), keys.end());
    if (distinct.size() != keys.size()) {
        return make_error("a perfect hash cannot hold the same key twice");
    }
    // Seeds are tried in ascending order and the first that works is kept, so the result depends
    // on the keys and their order alone.
    for (std::uint64_t seed = 0; seed < max_seeds; ++seed) {
        if (auto layout = try_seed(keys, seed)) {
            return std::move(*layout);
        }
    }
    return make_error("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

} // namespace framework::perfect_hash

/*
 * Finds embedded assets by key through a perfect hash and unpacks them on request. One
 * displacement, chosen by the key's bucket, leads to a single slot, so a lookup compares one key
 * at most.
 */
#include "brotli_stream.hpp"
#include "framework/assets.hpp"
#include "perfect_hash.hpp"

namespace framework {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
    // Both sizes serve as divisors below.
    if (m_slots.empty() || m_displacements.empty()) {
        return nullptr;
    }
    perfect_hash::KeyHashes hashes = perfect_hash::hash_key(key, m_hash_key);
    PerfectHashDisplacement displacement = m_displacements[hashes.bucket % m_displacements.size()];
    const EmbeddedAsset& candidate =
        m_slots[perfect_hash::slot_of(hashes, displacement, m_slots.size())];
    // A key that is not in the table also lands on some slot, so only this comparison tells them
    // apart.
    return candidate.key == key ? &candidate : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
    const EmbeddedAsset* asset = find(key);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return decompress_brotli(asset->brotli);
}

std::vector<CspHash> AssetTable::page_hashes(std::string_view page_key) const {
    std::vector<CspHash> hashes;
    for (const PageHashes& page : m_pages) {
        if (page.page_key == page_key) {
            hashes.assign(page.inline_hashes.begin(), page.inline_hashes.end());
            break;
        }
    }
    // The shared script hashes apply even to a page without an entry.
    hashes.insert(hashes.end(), m_script_hashes.begin(), m_script_hashes.end());
    return hashes;
}

} // namespace framework

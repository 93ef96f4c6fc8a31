/*
 * Gathers request bodies that arrive in parts. `slot` creates the upload on its first part, checks
 * each part against those already placed and hands out the memory for it; `filled` counts what was
 * written; `take` hands over the body if the count matches its size. All of them work on one map
 * keyed by upload id, and the owner is compared on each access.
 */
#include "bridge/body_staging.hpp"

#include "framework/large_buffer.hpp"

#include <iterator>
#include <numeric>

namespace framework {

namespace {

Error unreadable(const std::string& reason) {
    return make_error("request body could not be read: " + reason);
}

} // namespace

BodyStaging::BodyStaging(Clock::duration lifetime, std::size_t capacity)
    : m_lifetime(lifetime), m_capacity(capacity) {}

Result<std::span<std::uint8_t>> BodyStaging::slot(const std::string& owner, const std::string& id,
                                                  std::size_t total, std::size_t offset,
                                                  std::size_t length, Clock::time_point now) {
    // Done first, so that an expired upload neither accepts a part nor counts against the owner's
    // capacity.
    drop_expired(now);
    if (id.empty()) {
        return unreadable("a part names no upload");
    }
    auto found = m_uploads.find(id);
    if (found == m_uploads.end()) {
        // `min` keeps the unsigned subtraction from wrapping. With a capacity of 100 and 70
        // staged, a total of 30 fits and 31 is refused. The whole body is counted at its first
        // part, since the buffer is made at full size.
        if (total > m_capacity - std::min(m_capacity, staged_bytes(owner))) {
            return unreadable("too many bytes waiting for their calls");
        }
        found = m_uploads.emplace(id, Upload{owner, make_large_buffer(total), {}, 0, now}).first;
    }
    Upload& upload = found->second;
    if (upload.owner != owner) {
        return unreadable("no such upload");
    }
    // `offset > total` is tested before `total - offset`, which would otherwise wrap; adding
    // offset and length instead could overflow.
    if (total != upload.bytes.size() || offset > total || length > total - offset) {
        return unreadable("a part lies outside its body");
    }
    if (upload.parts.contains(offset)) {
        return unreadable("a part came twice");
    }
    // Lengths add up to the whole body only if no two parts share a byte.
    auto after = upload.parts.lower_bound(offset);
    // Only the two neighbours can overlap. With parts 0–4 and 8–12 present, offset 4 with length 4
    // fits, while length 5 reaches past 8.
    if ((after != upload.parts.end() && after->first < offset + length) ||
        (after != upload.parts.begin() &&
         std::prev(after)->first + std::prev(after)->second > offset)) {
        return unreadable("parts overlap");
    }
    // Recorded before the bytes are written, so the same range cannot be handed out twice
    // meanwhile.
    upload.parts.emplace(offset, length);
    return std::span<std::uint8_t>(upload.bytes.data() + offset, length);
}

void BodyStaging::filled(const std::string& owner, const std::string& id, std::size_t length) {
    auto found = m_uploads.find(id);
    // The upload may have been dropped or have expired while its part was being written; the
    // report is then ignored.
    if (found != m_uploads.end() && found->second.owner == owner) {
        found->second.received += length;
    }
}

Result<Bytes> BodyStaging::take(const std::string& owner, const std::string& id,
                                Clock::time_point now) {
    drop_expired(now);
    auto found = m_uploads.find(id);
    if (found == m_uploads.end() || found->second.owner != owner) {
        return unreadable("no such upload");
    }
    // Moved out and erased before the check, so an incomplete upload frees its memory too.
    Upload upload = std::move(found->second);
    m_uploads.erase(found);
    if (upload.received != upload.bytes.size()) {
        return unreadable("parts are missing");
    }
    return std::move(upload.bytes);
}

void BodyStaging::drop(const std::string& owner, std::optional<std::string> id) {
    std::erase_if(m_uploads, [&](const auto& entry) {
        return entry.second.owner == owner && (!id || entry.first == *id);
    });
}

void BodyStaging::drop_expired(Clock::time_point now) {
    // Age counts from the first part; later parts do not extend it.
    std::erase_if(m_uploads,
                  [&](const auto& entry) { return now - entry.second.started > m_lifetime; });
}

std::size_t BodyStaging::staged_bytes(const std::string& owner) const {
    return std::accumulate(m_uploads.begin(), m_uploads.end(), std::size_t{0},
                           [&](std::size_t sum, const auto& entry) {
                               return entry.second.owner == owner ? sum + entry.second.bytes.size()
                                                                  : sum;
                           });
}

} // namespace framework

#include "admin/request_log.hpp"

#include "util/clock.hpp"

#include <string_view>
#include <vector>

namespace lumvo::backend {

namespace {
std::string dump(const nlohmann::json& entry) {
    return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The dumped size of `entry` once "seq" and "time" are added, from its size without them,
// so the long part of the work happens outside the lock. Only for an object that has
// neither key yet; other entries are measured whole.
std::size_t size_with_seq_and_time(std::size_t bare_size, bool bare_is_empty, std::uint64_t seq,
                                   std::string_view time) {
    const std::size_t commas = bare_is_empty ? 1 : 2;
    return bare_size + commas + std::string_view(R"("seq":)").size() + std::to_string(seq).size() +
           std::string_view(R"("time":"")").size() + time.size();
}
} // namespace

std::uint64_t RequestLog::append(nlohmann::json entry) {
    const bool measurable = entry.is_object() && !entry.contains("seq") && !entry.contains("time");
    const std::size_t bare_size = measurable ? dump(entry).size() : 0;
    const bool bare_is_empty = entry.empty();
    // Entries pushed out are freed after the lock is let go: a large one takes a while.
    std::vector<nlohmann::json> dropped;
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next_seq++;
    const std::string time = iso8601_ms(std::chrono::system_clock::now());
    entry["seq"] = seq;
    entry["time"] = time;
    const std::size_t size = measurable
                                 ? size_with_seq_and_time(bare_size, bare_is_empty, seq, time)
                                 : dump(entry).size();
    m_entries.emplace_back(std::move(entry), size);
    m_bytes += size;
    while (m_entries.size() > 1 && (m_entries.size() > m_capacity || m_bytes > m_byte_budget)) {
        m_bytes -= m_entries.front().second;
        dropped.push_back(std::move(m_entries.front().first));
        m_entries.pop_front();
    }
    return seq;
}

nlohmann::json RequestLog::since(std::uint64_t seq) const {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [entry, size] : m_entries)
        if (entry["seq"].get<std::uint64_t>() > seq)
            out.push_back(entry);
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
}

} // namespace lumvo::backend

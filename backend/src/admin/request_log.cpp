#include "admin/request_log.hpp"

#include "util/clock.hpp"

namespace lumvo::backend {

std::uint64_t RequestLog::append(nlohmann::json entry) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next_seq++;
    entry["seq"] = seq;
    entry["time"] = iso8601_ms(std::chrono::system_clock::now());
    const std::size_t size =
        entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
    m_entries.emplace_back(std::move(entry), size);
    m_bytes += size;
    while (m_entries.size() > 1 && (m_entries.size() > m_capacity || m_bytes > m_byte_budget)) {
        m_bytes -= m_entries.front().second;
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

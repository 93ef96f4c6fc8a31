#include "admin/request_log.hpp"

#include "util/clock.hpp"

namespace lumvo::backend {

std::uint64_t RequestLog::append(nlohmann::json entry) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next_seq++;
    entry["seq"] = seq;
    entry["time"] = iso8601_ms(std::chrono::system_clock::now());
    m_entries.push_back(std::move(entry));
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
    return seq;
}

nlohmann::json RequestLog::since(std::uint64_t seq) const {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& entry : m_entries)
        if (entry["seq"].get<std::uint64_t>() > seq)
            out.push_back(entry);
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace lumvo::backend

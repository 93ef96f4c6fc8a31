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
    std::vector<Stored> dropped;
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next_seq++;
    std::string time = iso8601_ms(std::chrono::system_clock::now());
    entry["seq"] = seq;
    entry["time"] = time;
    const std::size_t size = measurable
                                 ? size_with_seq_and_time(bare_size, bare_is_empty, seq, time)
                                 : dump(entry).size();
    m_entries.push_back(Stored{std::move(entry), {}, seq, std::move(time), size});
    m_bytes += size;
    drop_past_budget(dropped);
    return seq;
}

std::uint64_t RequestLog::append_text(std::string object_text) {
    std::vector<Stored> dropped;
    std::lock_guard lock(m_mutex);
    const std::uint64_t seq = m_next_seq++;
    std::string time = iso8601_ms(std::chrono::system_clock::now());
    const std::size_t size =
        size_with_seq_and_time(object_text.size(), object_text == "{}", seq, time);
    m_entries.push_back(Stored{nullptr, std::move(object_text), seq, std::move(time), size});
    m_bytes += size;
    drop_past_budget(dropped);
    return seq;
}

void RequestLog::drop_past_budget(std::vector<Stored>& dropped) {
    while (m_entries.size() > 1 && (m_entries.size() > m_capacity || m_bytes > m_byte_budget)) {
        m_bytes -= m_entries.front().size;
        dropped.push_back(std::move(m_entries.front()));
        m_entries.pop_front();
    }
}

nlohmann::json RequestLog::since(std::uint64_t seq) const {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& stored : m_entries) {
        if (stored.seq <= seq)
            continue;
        if (!stored.entry.is_null()) {
            out.push_back(stored.entry);
            continue;
        }
        auto entry = nlohmann::json::parse(stored.text, nullptr, false);
        entry["seq"] = stored.seq;
        entry["time"] = stored.time;
        out.push_back(std::move(entry));
    }
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
}

} // namespace lumvo::backend

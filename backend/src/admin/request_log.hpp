#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

namespace lumvo::backend {

// What clients sent, kept in memory for tests to read through the admin interface.
// Thread-safe. Each entry gets a rising `seq` so a reader can ask for what is new. The
// oldest entries go first once either the count or the byte budget is reached, so a
// long `make run` session cannot grow without bound.
class RequestLog {
  public:
    explicit RequestLog(std::size_t capacity = 20000, std::size_t byte_budget = 64 << 20)
        : m_capacity(capacity), m_byte_budget(byte_budget) {}

    // `entry` is any JSON object (an HTTP request, a realtime frame); `seq` and `time` are
    // added here.
    std::uint64_t append(nlohmann::json entry);
    nlohmann::json since(std::uint64_t seq) const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    std::deque<std::pair<nlohmann::json, std::size_t>> m_entries; // entry, its size in bytes
    std::uint64_t m_next_seq = 1;
    std::size_t m_capacity;
    std::size_t m_byte_budget;
    std::size_t m_bytes = 0;
};

} // namespace lumvo::backend

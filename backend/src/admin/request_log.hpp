#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

namespace lumvo::backend {

// What clients sent, kept in memory for tests to read through the admin interface.
// Thread-safe. Each entry gets a rising `seq` so a reader can ask for what is new.
class RequestLog {
  public:
    explicit RequestLog(std::size_t capacity = 20000) : m_capacity(capacity) {}

    // `entry` is any JSON object (an HTTP request, a realtime frame); `seq` and `time` are
    // added here.
    std::uint64_t append(nlohmann::json entry);
    nlohmann::json since(std::uint64_t seq) const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    std::deque<nlohmann::json> m_entries;
    std::uint64_t m_next_seq = 1;
    std::size_t m_capacity;
};

} // namespace lumvo::backend

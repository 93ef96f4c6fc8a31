#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
    // The same for an object given as JSON text (what the library would write for it):
    // kept as text, and made a JSON value only when it is read.
    std::uint64_t append_text(std::string object_text);
    nlohmann::json since(std::uint64_t seq) const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    struct Stored {
        nlohmann::json entry; // with "seq" and "time"; null while the entry is still text
        std::string text;     // the object without them
        std::uint64_t seq;
        std::string time;
        std::size_t size; // its size in bytes as the admin interface writes it
    };
    void drop_past_budget(std::vector<Stored>& dropped);
    std::deque<Stored> m_entries;
    std::uint64_t m_next_seq = 1;
    std::size_t m_capacity;
    std::size_t m_byte_budget;
    std::size_t m_bytes = 0;
};

} // namespace lumvo::backend

#pragma once

#include <chrono>
#include <cstdint>
#include <lumvo_server/result.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumvo::backend {

// What an injected fault does to a matching request, instead of the normal answer.
struct Fault {
    std::chrono::milliseconds delay{0};
    // Close the connection without an answer.
    bool drop = false;
    // 0: after the delay, answer normally.
    int status = 0;
    std::string body;
    std::string content_type = "application/json";
};

struct FaultRule {
    std::uint64_t id = 0;
    std::string method; // empty: any
    std::string path;   // exact, or a prefix when it ends with "*"
    int remaining = 1;  // how many requests it affects; -1: until removed
    Fault fault;
};

// Per-route fault injection for tests. Thread-safe.
class FaultTable {
  public:
    // Parses {method?, path, count?, delay_ms?, drop?, status?, body?, content_type?}.
    lumvo::Result<std::uint64_t> add(const nlohmann::json& spec);
    // The fault for this request, if a rule matches; counts the rule down.
    std::optional<Fault> take(std::string_view method, std::string_view path);
    nlohmann::json list() const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::uint64_t m_next_id = 1;
};

} // namespace lumvo::backend

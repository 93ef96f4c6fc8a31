#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend::realtime {

// Switches that tests flip through the admin interface. Join faults apply to topics that begin
// with the stored prefix (the empty prefix matches every topic); no prefix means off.
class RealtimeControls {
  public:
    enum class JoinFault { Refuse, LeaveUnanswered, MismatchBindings };

    void set_join_fault(JoinFault fault, std::optional<std::string> topic_prefix) {
        std::lock_guard lock(m_mutex);
        m_join_faults[static_cast<std::size_t>(fault)] = std::move(topic_prefix);
    }

    bool join_fault_applies(JoinFault fault, std::string_view topic) const {
        std::lock_guard lock(m_mutex);
        const auto& prefix = m_join_faults[static_cast<std::size_t>(fault)];
        return prefix.has_value() && topic.substr(0, prefix->size()) == *prefix;
    }

    void set_heartbeats_answered(bool answered) { m_heartbeats_answered = answered; }
    bool heartbeats_answered() const { return m_heartbeats_answered; }

    // Server broadcasts go out as text frames by default, or as binary frames of kind 4.
    void set_binary_broadcasts(bool binary) { m_binary_broadcasts = binary; }
    bool binary_broadcasts() const { return m_binary_broadcasts; }

  private:
    mutable std::mutex m_mutex;
    std::array<std::optional<std::string>, 3> m_join_faults;
    std::atomic<bool> m_heartbeats_answered{true};
    std::atomic<bool> m_binary_broadcasts{false};
};

} // namespace lumvo::backend::realtime

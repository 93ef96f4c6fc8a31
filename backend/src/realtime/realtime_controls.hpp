#pragma once

#include <array>
#include <atomic>
#include <chrono>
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

    // WebSocket upgrades arriving within a window are refused (503) or held unanswered until
    // the window ends, then accepted. A refusal window wins over a hold window.
    enum class Upgrade { Accept, Refuse, Hold };
    using Clock = std::chrono::steady_clock;

    void set_upgrade_window(Upgrade kind, std::chrono::milliseconds length) {
        std::lock_guard lock(m_mutex);
        m_upgrade_windows[kind == Upgrade::Refuse ? 0 : 1] = Clock::now() + length;
    }

    // What to do with an upgrade arriving at `now`, and until when a held one waits.
    std::pair<Upgrade, Clock::time_point> upgrade_decision(Clock::time_point now) const {
        std::lock_guard lock(m_mutex);
        if (now < m_upgrade_windows[0])
            return {Upgrade::Refuse, m_upgrade_windows[0]};
        if (now < m_upgrade_windows[1])
            return {Upgrade::Hold, m_upgrade_windows[1]};
        return {Upgrade::Accept, now};
    }

  private:
    mutable std::mutex m_mutex;
    std::array<Clock::time_point, 2> m_upgrade_windows{}; // refuse until, hold until
    std::array<std::optional<std::string>, 3> m_join_faults;
    std::atomic<bool> m_heartbeats_answered{true};
    std::atomic<bool> m_binary_broadcasts{false};
};

} // namespace lumvo::backend::realtime

#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace lumvo {

// Focus losses of the popover right after the click that opened it are not the user
// leaving it: the panel or the window manager may still hold the focus for a moment.
// The guard remembers until when such a loss is ignored. One instance is shared by the
// tray click handler and the popover's window handler; the mutex is held only to read or
// write the deadline, never across a window call.
class PopoverBlurGuard {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds duration{500};

    explicit PopoverBlurGuard(std::function<Clock::time_point()> now = &Clock::now);

    // Called when a click opens the popover.
    void arm();
    // True while a focus loss is to be ignored. An expired deadline stays stored.
    bool suppresses_blur() const;

  private:
    std::function<Clock::time_point()> m_now;
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_ignore_blur_until;
};

} // namespace lumvo

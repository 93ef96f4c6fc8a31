/*
 * Arming stores a deadline read from the injected clock, and the query compares a new reading with
 * it.
 */
#include "popover_blur_guard.hpp"

#include <utility>

namespace lumvo {

PopoverBlurGuard::PopoverBlurGuard(std::function<Clock::time_point()> now)
    : m_now(std::move(now)) {}

void PopoverBlurGuard::arm() {
    const auto until = m_now() + duration;
    std::lock_guard lock(m_mutex);
    m_ignore_blur_until = until;
}

bool PopoverBlurGuard::suppresses_blur() const {
    std::lock_guard lock(m_mutex);
    // Armed at 0 ms, a loss at 499 ms is ignored and one at 500 ms is not.
    return m_ignore_blur_until.has_value() && m_now() < *m_ignore_blur_until;
}

} // namespace lumvo

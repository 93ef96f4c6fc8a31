#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <glib.h>
#include <optional>
#include <thread>

namespace framework::platform::gtk::testing {

// Turns the main context until `done` holds or the limit passes; true when it held.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// Runs `work` on a worker thread while this (UI) thread keeps the main context turning.
template <typename Work> auto on_worker(Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result.emplace(work());
        done = true;
    });
    pump_until([&] { return done.load(); });
    worker.join();
    return std::move(*result);
}

} // namespace framework::platform::gtk::testing

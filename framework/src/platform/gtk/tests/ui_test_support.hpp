#pragma once

#include "framework/runtime.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <glib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace framework::platform::gtk::testing {

// Runs the UI-thread side of the tests: the test's own thread is the UI thread and
// turns the default main context while it waits.
class UiThreadRuntime final : public Runtime {
  public:
    ~UiThreadRuntime() override {
        for (auto& thread : m_threads) {
            thread.join();
        }
    }
    void spawn(std::function<void()> task) override { start(std::move(task)); }
    void spawn_blocking(std::function<void()> task) override { start(std::move(task)); }
    void post_to_ui(std::function<void()> task) override {
        auto owned = std::make_unique<std::function<void()>>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            owned.release(),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

  private:
    void start(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(task));
    }
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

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

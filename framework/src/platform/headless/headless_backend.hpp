#pragma once

#include "platform/backend.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace framework::platform {

// A back end without a display: windows are records, every operation and every script a
// page would run is written down, and the UI thread is whoever calls run()/drain().
class HeadlessBackend final : public Backend {
  public:
    struct WindowRecord {
        WindowConfig config;
        bool visible = false;
        bool focused = false;
        bool destroyed = false;
        PhysicalPosition position;
        std::vector<std::string> scripts; // evaluated in the page, in order
        std::vector<std::string> calls;   // operations, in order
        WindowObserver* observer = nullptr;
    };

    Result<void> start(int argc, char** argv, BackendHost& host,
                       const BackendOptions& options) override;
    Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config,
                                                        WindowObserver& observer) override;
    Result<std::vector<Monitor>> monitors() override { return m_monitors; }
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<PhysicalPosition> cursor_position() override { return PhysicalPosition{}; }
    // Runs on_ready, then every queued task until the queue is empty or quit was called.
    int run(std::function<void()> on_ready) override;
    void quit(int code) override;
    void post_to_ui(std::function<void()> task) override;

    // Runs queued tasks until `done` holds or `timeout` passes; true when `done` held.
    bool drain_until(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void drain();

    BackendHost* host() const { return m_host; }
    WindowRecord* record(const std::string& label);
    std::vector<std::string> created_labels() const { return m_created; }
    void set_monitors(std::vector<Monitor> monitors) { m_monitors = std::move(monitors); }
    std::optional<int> quit_code() const;
    // The failure the next create_window returns, once.
    void fail_next_window(std::string message) { m_next_window_failure = std::move(message); }

  private:
    bool run_one(std::unique_lock<std::mutex>& lock);

    BackendHost* m_host = nullptr;
    std::map<std::string, std::shared_ptr<WindowRecord>> m_windows;
    std::vector<std::string> m_created;
    std::vector<Monitor> m_monitors;
    std::optional<std::string> m_next_window_failure;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::optional<int> m_quit_code;
};

} // namespace framework::platform

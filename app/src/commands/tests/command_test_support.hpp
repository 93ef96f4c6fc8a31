#pragma once

#include "commands/command_environment.hpp"
#include "framework/invocation.hpp"
#include "framework/runtime.hpp"
#include "lib/dispatch_command.hpp"
#include "platform/headless/recording_services.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumvo::testing {

// What a call was answered with.
struct Answer {
    bool resolved = false;
    nlohmann::json value; // the resolved value, or the rejection text as a JSON string
};

// Records every answer, so a test can tell a call answered once from one answered twice.
class RecordingResponder final : public framework::Responder {
  public:
    void resolve(nlohmann::json value) override { record({true, std::move(value)}); }
    void resolve_bytes(framework::Bytes bytes) override {
        record({true, nlohmann::json::binary(std::move(bytes))});
    }
    void reject(std::string message) override { record({false, std::move(message)}); }

    // The first answer; fails the wait after a generous limit so a lost answer ends the
    // test instead of hanging it.
    std::optional<Answer> wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return !m_answers.empty(); })) {
            return std::nullopt;
        }
        return m_answers.front();
    }
    std::vector<Answer> answers() const {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

  private:
    void record(Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
};

// Every task on a thread of its own, all joined when the runtime ends. Blocking tasks
// can be held back (to show a call waits for nothing) or dropped unrun (as a runtime
// that shuts down does).
class ThreadRuntime final : public framework::Runtime {
  public:
    enum class Mode { run, hold, drop_blocking };
    explicit ThreadRuntime(Mode mode = Mode::run) : m_mode(mode) {}
    ~ThreadRuntime() override { join(); }

    void spawn(std::function<void()> task) override { start(std::move(task)); }
    void spawn_blocking(std::function<void()> task) override {
        if (m_mode == Mode::drop_blocking) {
            return; // the task and everything it holds are released unrun
        }
        start(std::move(task));
    }
    void post_to_ui(std::function<void()> task) override { start(std::move(task)); }

    // Starts what was held back.
    void release() {
        std::deque<std::function<void()>> held;
        {
            std::lock_guard lock(m_mutex);
            m_mode = Mode::run;
            held.swap(m_held);
        }
        for (auto& task : held) {
            start(std::move(task));
        }
    }
    std::size_t held() const {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }
    void join() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

  private:
    void start(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        if (m_mode == Mode::hold) {
            m_held.push_back(std::move(task));
            return;
        }
        m_threads.emplace_back(std::move(task));
    }

    mutable std::mutex m_mutex;
    Mode m_mode;
    std::deque<std::function<void()>> m_held;
    std::vector<std::thread> m_threads;
};

// The recorders, as one set of services for the commands.
struct RecordedServices {
    std::shared_ptr<framework::platform::headless::RecordingClipboard> clipboard =
        std::make_shared<framework::platform::headless::RecordingClipboard>();
    std::shared_ptr<framework::platform::headless::RecordingNotifier> notifier =
        std::make_shared<framework::platform::headless::RecordingNotifier>();
    std::shared_ptr<framework::platform::headless::RecordingLauncher> launcher =
        std::make_shared<framework::platform::headless::RecordingLauncher>();
    std::shared_ptr<framework::platform::headless::FixedHostInfo> host_info =
        std::make_shared<framework::platform::headless::FixedHostInfo>("lumvo-host", "linux", "12");
    std::shared_ptr<framework::platform::UserFolders> user_folders =
        std::make_shared<framework::platform::headless::FixedUserFolders>(
            framework::Error{"unknown path"});

    framework::platform::Services services() const {
        framework::platform::Services services;
        services.clipboard = clipboard;
        services.notifier = notifier;
        services.launcher = launcher;
        services.host_info = host_info;
        services.user_folders = user_folders;
        return services;
    }
};

struct Dispatched {
    bool taken = false;
    std::shared_ptr<RecordingResponder> responder;
};

inline Dispatched dispatch(const CommandEnvironment& environment, std::string command,
                           nlohmann::json args, framework::Bytes body = {}) {
    auto responder = std::make_shared<RecordingResponder>();
    framework::Invocation call{std::move(command), std::move(args), std::move(body), "main",
                               responder};
    const bool taken = dispatch_command(environment, std::move(call));
    return {taken, responder};
}

// Dispatches one call and waits for its answer.
inline Answer call_command(const CommandEnvironment& environment, std::string command,
                           nlohmann::json args, framework::Bytes body = {}) {
    auto dispatched = dispatch(environment, std::move(command), std::move(args), std::move(body));
    if (!dispatched.taken) {
        return {false, "declined"};
    }
    return dispatched.responder->wait().value_or(Answer{false, "no answer"});
}

} // namespace lumvo::testing

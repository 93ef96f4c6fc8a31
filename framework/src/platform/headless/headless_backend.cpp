/*
 * Keeps windows as in-memory records and runs UI work from a queue. create_window builds one
 * WindowRecord and shares it between the back end's label map and the HeadlessWindow it returns,
 * so what the window does can still be read from the back end after the handle is gone. Tasks and
 * the quit code are guarded by one mutex; tasks run on the thread that calls run, drain or
 * drain_until.
 */
#include "platform/headless/headless_backend.hpp"

namespace framework::platform {

namespace {

// Holds nothing but the shared record. State that no operation can change here, such as maximized
// or theme, is answered with a constant, so toggle_maximize shows up in the calls and nowhere
// else.
class HeadlessWindow final : public NativeWindow {
  public:
    explicit HeadlessWindow(std::shared_ptr<HeadlessBackend::WindowRecord> record)
        : m_record(std::move(record)) {}

    Result<void> show() override {
        return op("show", [&] { m_record->visible = true; });
    }
    Result<void> hide() override {
        return op("hide", [&] { m_record->visible = false; });
    }
    Result<void> set_focus() override {
        return op("set_focus", [&] { m_record->focused = true; });
    }
    // The observer decides: true goes on to destroy, leaving "request_close", "destroy" in the
    // calls; false leaves just "request_close" and the window as it was.
    Result<void> request_close() override {
        m_record->calls.push_back("request_close");
        if (m_record->observer->on_close_requested()) {
            return destroy();
        }
        return ok();
    }
    Result<void> destroy() override {
        m_record->calls.push_back("destroy");
        m_record->destroyed = true;
        m_record->visible = false;
        // Told last, so an observer that looks at the record already finds it destroyed and
        // hidden.
        m_record->observer->on_destroyed();
        return ok();
    }
    Result<bool> is_visible() const override { return m_record->visible; }
    Result<bool> is_focused() const override { return m_record->focused; }
    Result<bool> is_maximized() const override { return false; }
    Result<bool> is_minimized() const override { return false; }
    Result<void> toggle_maximize() override {
        return op("toggle_maximize", [] {});
    }
    Result<std::string> title() const override { return m_record->config.title; }
    Result<Theme> theme() const override { return Theme::Light; }
    Result<double> scale_factor() const override { return 1.0; }
    Result<PhysicalPosition> outer_position() const override { return m_record->position; }
    Result<PhysicalPosition> inner_position() const override { return m_record->position; }
    // No frame is modelled, so outer and inner geometry are the same.
    Result<PhysicalSize> outer_size() const override { return inner_size(); }
    Result<PhysicalSize> inner_size() const override {
        return PhysicalSize{static_cast<std::uint32_t>(m_record->config.width),
                            static_cast<std::uint32_t>(m_record->config.height)};
    }
    Result<void> set_position(PhysicalPosition position) override {
        return op("set_position", [&] { m_record->position = position; });
    }
    void evaluate_script(const std::string& script) override {
        // Scripts have a list of their own, so their order relative to the operations in calls is
        // not kept.
        m_record->scripts.push_back(script);
    }
    std::string current_url() const override { return m_record->config.url; }

  private:
    // Logs the name before applying the change and runs the change at once, which is why callers
    // may capture their parameters by reference.
    template <typename F> Result<void> op(const char* name, F apply) {
        m_record->calls.emplace_back(name);
        apply();
        return ok();
    }

    std::shared_ptr<HeadlessBackend::WindowRecord> m_record;
};

} // namespace

Result<void> HeadlessBackend::start(int, char**, BackendHost& host, const BackendOptions&) {
    m_host = &host;
    return ok();
}

Result<std::unique_ptr<NativeWindow>> HeadlessBackend::create_window(const WindowConfig& config,
                                                                     WindowObserver& observer) {
    if (m_next_window_failure) {
        auto message = std::move(*m_next_window_failure);
        // Cleared before returning so that one planned failure spoils one call. The failed call
        // leaves no record and no created label.
        m_next_window_failure.reset();
        return make_error(message);
    }
    auto record = std::make_shared<WindowRecord>();
    record->config = config;
    record->visible = config.visible;
    record->observer = &observer;
    // A label used again replaces the map entry and is listed a second time in m_created; the
    // earlier window keeps its own record.
    m_windows[config.label] = record;
    m_created.push_back(config.label);
    return std::unique_ptr<NativeWindow>(std::make_unique<HeadlessWindow>(record));
}

Result<std::optional<Monitor>> HeadlessBackend::primary_monitor() {
    if (m_monitors.empty()) {
        // No monitors is a success with an empty value, not an error.
        return std::optional<Monitor>();
    }
    return std::optional<Monitor>(m_monitors.front());
}

// on_ready runs first and without the lock, so it may post tasks or quit. If it posts two tasks
// and the first calls quit(3), the second stays queued and the result is 3; a queue that empties
// without a quit gives 0.
int HeadlessBackend::run(std::function<void()> on_ready) {
    on_ready();
    drain();
    return m_quit_code.value_or(0);
}

void HeadlessBackend::quit(int code) {
    std::lock_guard lock(m_mutex);
    // The first code wins: quit(2) followed by quit(5) leaves 2.
    if (!m_quit_code) {
        m_quit_code = code;
    }
    m_wake.notify_all();
}

void HeadlessBackend::post_to_ui(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

// Expects the lock held and returns with it held. It is released around the task because the task
// may call post_to_ui or quit, which take the same non-recursive mutex.
bool HeadlessBackend::run_one(std::unique_lock<std::mutex>& lock) {
    if (m_tasks.empty()) {
        return false;
    }
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
    return true;
}

void HeadlessBackend::drain() {
    std::unique_lock lock(m_mutex);
    while (!m_quit_code && run_one(lock)) {
    }
}

// Unlike drain, this keeps running tasks after a quit. The condition is tested before the
// deadline, so even a zero timeout tests it once, and a long task can overrun the timeout.
bool HeadlessBackend::drain_until(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (run_one(lock)) {
        }
        // Released so that the condition may itself call members that lock, such as quit_code.
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Answers may also arrive without a task (a worker resolving directly): look again
        // soon even when nothing is posted.
        m_wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return !m_tasks.empty(); });
    }
}

// Null for an unknown label. Destroyed windows are still found, since entries are not erased; the
// pointer is borrowed and the caller must not delete it.
HeadlessBackend::WindowRecord* HeadlessBackend::record(const std::string& label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

std::optional<int> HeadlessBackend::quit_code() const {
    std::lock_guard lock(m_mutex);
    return m_quit_code;
}

} // namespace framework::platform

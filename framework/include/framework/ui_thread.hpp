#pragma once

#include <atomic>
#include <cassert>
#include <thread>

namespace framework {

namespace detail {
inline std::atomic<std::thread::id> ui_thread_id{};
} // namespace detail

// The UI thread is the one that runs the application's event loop: every GTK and WebKit
// call, window handles and the core's registries belong to it. The application's start
// marks it (as a test's main does where no application runs); until then no thread is
// the UI thread. Both calls are safe from any thread.
inline void mark_ui_thread() {
    detail::ui_thread_id.store(std::this_thread::get_id());
}

inline bool is_ui_thread() {
    return std::this_thread::get_id() == detail::ui_thread_id.load();
}

} // namespace framework

// Stops a debug build at a call that must run on the UI thread and was made elsewhere.
#ifdef NDEBUG
#define FRAMEWORK_ASSERT_UI_THREAD() static_cast<void>(0)
#else
#define FRAMEWORK_ASSERT_UI_THREAD() assert(::framework::is_ui_thread() && "UI thread only")
#endif

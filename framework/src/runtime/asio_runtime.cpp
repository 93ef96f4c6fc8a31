/*
 * Feeds two thread pools that start with the object and are joined by shutdown, which the
 * destructor also calls.
 */
#include "runtime/asio_runtime.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <thread>

namespace framework {

namespace {

// hardware_concurrency may return 0 when the count is unknown, which becomes 2; 16 cores become 4.
std::size_t task_threads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

constexpr std::size_t blocking_threads = 8;

} // namespace

AsioRuntime::AsioRuntime(std::function<void(std::function<void()>)> post_to_ui)
    : m_tasks(task_threads()), m_blocking(blocking_threads), m_post_to_ui(std::move(post_to_ui)) {}

AsioRuntime::~AsioRuntime() {
    shutdown();
}

void AsioRuntime::spawn(std::function<void()> task) {
    boost::asio::post(m_tasks, std::move(task));
}

void AsioRuntime::spawn_blocking(std::function<void()> task) {
    boost::asio::post(m_blocking, std::move(task));
}

void AsioRuntime::post_to_ui(std::function<void()> task) {
    m_post_to_ui(std::move(task));
}

void AsioRuntime::shutdown() {
    // Joined first, so blocking work posted by a last task is still accepted and waited for below.
    m_tasks.join();
    m_blocking.join();
}

} // namespace framework

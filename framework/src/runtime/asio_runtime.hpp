#pragma once

#include "framework/runtime.hpp"

#include <boost/asio/thread_pool.hpp>
#include <functional>

namespace framework {

// Tasks run on one Asio pool, blocking work on a second one so a slow disk cannot starve
// the commands; UI work goes through the back end's post function. Destroying the runtime
// waits for every pool thread, so no thread outlives the application.
class AsioRuntime final : public Runtime {
  public:
    explicit AsioRuntime(std::function<void(std::function<void()>)> post_to_ui);
    ~AsioRuntime() override;

    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> task) override;
    void post_to_ui(std::function<void()> task) override;

    // Lets queued work finish and joins the pools; later submissions are dropped.
    void shutdown();

  private:
    boost::asio::thread_pool m_tasks;
    boost::asio::thread_pool m_blocking;
    std::function<void(std::function<void()>)> m_post_to_ui;
};

} // namespace framework

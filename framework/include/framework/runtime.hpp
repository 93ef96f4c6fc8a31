#pragma once

#include <functional>

namespace framework {

// The asynchronous task runtime. Commands run as tasks; file work that blocks runs on
// the blocking pool; anything that touches GTK or WebKit is posted to the UI thread.
// All three are safe to call from any thread and never run the task inline.
class Runtime {
  public:
    virtual ~Runtime() = default;
    virtual void spawn(std::function<void()> task) = 0;
    virtual void spawn_blocking(std::function<void()> task) = 0;
    virtual void post_to_ui(std::function<void()> task) = 0;
};

} // namespace framework

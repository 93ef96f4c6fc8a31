#pragma once

#include "framework/result.hpp"

namespace framework::platform {

// Ending or restarting the whole application. Safe from any thread; both ask the event
// loop to end and do not wait for it.
class AppControl {
  public:
    virtual ~AppControl() = default;
    virtual void exit(int code) = 0;
    // Starts a new process of this program with the same arguments, then ends this one.
    // When the new process cannot be started, this one keeps running and says why.
    virtual Result<void> restart() = 0;
};

} // namespace framework::platform

#pragma once

#include "framework/result.hpp"

#include <functional>
#include <string>
#include <vector>

namespace framework::platform {

// How URLs of the application's own scheme reach an instance that is already running:
// a later process hands its URLs over (a local socket of the user's on Linux) and ends.
class DeepLinkChannel {
  public:
    virtual ~DeepLinkChannel() = default;
    using Receiver = std::function<void(std::vector<std::string> urls)>;

    // Becomes the instance that later processes hand their URLs to. `receiver` may run on
    // any thread. Fails when the channel cannot be opened.
    virtual Result<void> receive(Receiver receiver) = 0;
    // Once this returns, the receiver is never called again.
    virtual void stop_receiving() = 0;
    // Hands `urls` to the running instance: true when one took them, false when none runs.
    virtual Result<bool> hand_over(const std::vector<std::string>& urls) = 0;
};

} // namespace framework::platform

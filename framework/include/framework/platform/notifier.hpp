#pragma once

#include "framework/result.hpp"

#include <string>

namespace framework::platform {

// The desktop's notification service. Safe from any thread.
class Notifier {
  public:
    virtual ~Notifier() = default;
    // Hands the notification over; an error means it could not even be handed over.
    virtual Result<void> show(const std::string& title, const std::string& body) = 0;
};

} // namespace framework::platform

#pragma once

#include "framework/result.hpp"

#include <string>

namespace framework::platform {

// The desktop's launcher: opens a URL or a file with the user's default handler,
// detached from this process and without a shell. Safe from any thread.
class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual Result<void> open(const std::string& target) = 0;
    // Shows `path` selected in the file manager, or opens its folder where that is
    // not possible.
    virtual Result<void> reveal(const std::string& path) = 0;
};

} // namespace framework::platform

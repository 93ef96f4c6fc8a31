#pragma once

#include "framework/result.hpp"

#include <filesystem>

namespace framework::platform {

// The user's well-known folders. Looked up on every call, never created. Safe from any
// thread.
class UserFolders {
  public:
    virtual ~UserFolders() = default;
    // The user's Downloads folder, or "unknown path" when the user has no home folder.
    virtual Result<std::filesystem::path> downloads() = 0;
};

} // namespace framework::platform

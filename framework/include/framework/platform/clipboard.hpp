#pragma once

#include "framework/result.hpp"

#include <optional>
#include <string>

namespace framework::platform {

// The desktop clipboard, plain text only. Safe from any thread: the desktop
// implementation marshals to the UI thread itself.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // nullopt when the clipboard holds no text.
    virtual Result<std::optional<std::string>> read_text() = 0;
    virtual Result<void> write_text(const std::string& text) = 0;
};

} // namespace framework::platform

#pragma once

#include <memory>

#include "framework/platform/clipboard.hpp"
#include "framework/platform/launcher.hpp"
#include "framework/platform/notifier.hpp"

namespace framework::platform {

// The desktop services that plugins and application commands use, each behind its own
// interface so tests can hand in fakes. The GTK back end fills this at start-up; the
// headless back end fills it with recorders.
struct Services {
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Launcher> launcher;
};

} // namespace framework::platform

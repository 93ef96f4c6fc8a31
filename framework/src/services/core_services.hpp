#pragma once

#include "framework/plugin.hpp"

#include <memory>
#include <vector>

namespace framework {

class AppCore;

// The framework's own services, reached as "plugin:<service>|<command>" like plugins:
// window, webview, event, app and path.
std::vector<std::unique_ptr<Plugin>> make_core_services(AppCore& core);

} // namespace framework

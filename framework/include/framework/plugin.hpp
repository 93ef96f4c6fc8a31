#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"
#include "framework/runtime.hpp"
#include "framework/scope_guard.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace framework {

namespace platform {
struct Services;
}

struct AppInfo {
    std::string name;       // "Lumvo"
    std::string version;    // "0.1.0"
    std::string identifier; // names the data folder and the secret-service items
};

// What a plugin may use of the application once it is built.
class PluginContext {
  public:
    virtual ~PluginContext() = default;
    virtual const AppInfo& app_info() const = 0;
    virtual Runtime& runtime() = 0;
    virtual ScopeGuard& scopes() = 0;
    virtual platform::Services& services() = 0;
    // Reaches every listener in every window, as the page-side `emit` does.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// A service the pages reach as "plugin:<name>|<command>". Registered with the builder
// and initialised in registration order. `handle` runs on the UI thread after the access
// check passed; it must not block: long work goes to context.runtime().
class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual Result<void> initialize(PluginContext& context) = 0;
    // `command` is the part after "|". Returns false when the plugin has no such
    // command; the framework then answers "Command {cmd} not found".
    virtual bool handle(std::string_view command, Invocation&& call) = 0;

    // Script that the framework adds to every page of the application, run before the
    // page's own scripts; empty for none. It runs outside the page's content-security
    // policy, so it must not load anything.
    virtual std::string_view page_script() const { return {}; }
    // Asked on the UI thread before any webview navigates (a link, a redirect, a script).
    // True means the plugin took the URL and the navigation is cancelled.
    virtual bool intercept_navigation(std::string_view /*url*/) { return false; }
};

} // namespace framework

#pragma once

#include "framework/config.hpp"
#include "framework/geometry.hpp"
#include "framework/result.hpp"
#include "framework/runtime.hpp"
#include "framework/window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

namespace platform {
struct Services;
}

using EventListenerId = std::uint64_t;
// Receives the payload of an event emitted by a page or by native code.
using EventHandler = std::function<void(const nlohmann::json& payload)>;

// The running application as native code sees it: windows by label, monitors, the event
// bus, exit. Window and monitor operations belong to the UI thread; emit, emit_to,
// listen, unlisten and exit are safe from any thread.
class AppHandle {
  public:
    virtual ~AppHandle() = default;

    virtual const AppConfig& config() const = 0;
    virtual Runtime& runtime() = 0;
    virtual platform::Services& services() = 0;
    // The process's command-line arguments after the program name (deep links arrive here).
    virtual const std::vector<std::string>& arguments() const = 0;

    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    // Every window that exists, in creation order.
    virtual std::vector<std::shared_ptr<Window>> windows() = 0;

    virtual Result<std::vector<Monitor>> available_monitors() = 0;
    // The monitor whose bounds contain the point (physical pixels); nullopt when none does.
    virtual Result<std::optional<Monitor>> monitor_from_point(double x, double y) = 0;

    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;
    // Linux has no Dock: the request succeeds and changes nothing.
    virtual Result<void> set_dock_visibility(bool visible) = 0;

    // `emit` reaches every listener of `event` in every window and in native code;
    // `emit_to` reaches the listeners in the window `label` only.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    virtual void emit_to(std::string_view label, std::string_view event,
                         const nlohmann::json& payload) = 0;
    // Native listeners run on the UI thread. Called from another thread, `listen` answers
    // at once and the listener takes effect once the UI thread has registered it.
    virtual EventListenerId listen(std::string_view event, EventHandler handler) = 0;
    virtual void unlisten(EventListenerId id) = 0;
};

} // namespace framework

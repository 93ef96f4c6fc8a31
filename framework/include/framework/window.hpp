#pragma once

#include "framework/geometry.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// A close request of a window, handed to its event handlers before anything closes.
// Any handler may refuse it; the window then stays (and may hide itself instead).
class CloseRequest {
  public:
    void prevent_close() { m_prevented = true; }
    bool is_prevented() const { return m_prevented; }

  private:
    bool m_prevented = false;
};

struct WindowEvent {
    enum class Kind { Focused, CloseRequested, Destroyed };
    Kind kind = Kind::Focused;
    bool focused = false;                  // Kind::Focused: gained (true) or lost (false)
    CloseRequest* close_request = nullptr; // Kind::CloseRequested only
};

using WindowEventHandler = std::function<void(const WindowEvent& event)>;
using WindowEventHandlerId = std::uint64_t;

enum class Theme { Light, Dark };

// A window by label. Handles stay valid after the window is destroyed; every operation
// then fails with "window not found". All operations run on the UI thread: call them
// from the setup hook, a window or tray handler, or a task posted with post_to_ui.
class Window {
  public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    // A close request: the window's handlers and page may refuse it.
    virtual Result<void> close() = 0;
    virtual Result<void> destroy() = 0;

    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<std::string> title() const = 0;
    virtual Result<Theme> theme() const = 0;

    virtual Result<double> scale_factor() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<PhysicalPosition> inner_position() const = 0;
    virtual Result<PhysicalSize> outer_size() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;

    // The monitor whose bounds hold the window's centre, if any.
    virtual Result<std::optional<Monitor>> current_monitor() const = 0;

    // Handlers run on the UI thread in the order they were added. A close request is
    // decided by the native handlers first, then by the page's own listeners.
    virtual WindowEventHandlerId on_window_event(WindowEventHandler handler) = 0;
    virtual void remove_window_event_handler(WindowEventHandlerId id) = 0;
};

} // namespace framework

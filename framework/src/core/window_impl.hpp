/*
 * Joins a window's configuration, native window and event handlers under one label, and names the
 * events its page can receive. Calls enter through the Window overrides and reports through the
 * WindowObserver overrides. The native window is present only between attach() and on_destroyed(),
 * while the label and configuration stay readable throughout.
 */
#pragma once

#include "framework/config.hpp"
#include "framework/window.hpp"
#include "platform/backend.hpp"

#include <map>
#include <memory>

namespace framework {

class AppCore;

// Window events the pages can listen to, emitted to the window's own label.
inline constexpr std::string_view focus_event = "framework://focus";
inline constexpr std::string_view blur_event = "framework://blur";
// Listening to this one has an effect of its own: on_close_requested() then refuses the close and
// leaves it to the page.
inline constexpr std::string_view close_requested_event = "framework://close-requested";
// Files dragged onto the window: the page, not the webview, gets them.
inline constexpr std::string_view drag_enter_event = "framework://drag-enter";
inline constexpr std::string_view drag_over_event = "framework://drag-over";
inline constexpr std::string_view drag_drop_event = "framework://drag-drop";
inline constexpr std::string_view drag_leave_event = "framework://drag-leave";

// One window and its webview: the public handle, the observer of the native window and
// the keeper of its native event handlers. UI thread only.
class WindowImpl final : public Window, public platform::WindowObserver {
  public:
    WindowImpl(AppCore& core, WindowConfig config);
    ~WindowImpl() override;

    void attach(std::unique_ptr<platform::NativeWindow> native);
    const WindowConfig& config() const { return m_config; }
    // False before attach() as well as after the native window was destroyed.
    bool exists() const { return m_native != nullptr; }
    // Borrowed, and null whenever exists() is false; do not keep it across calls that may destroy
    // the window.
    platform::NativeWindow* native() { return m_native.get(); }

    const std::string& label() const override { return m_config.label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> close() override;
    Result<void> destroy() override;
    Result<bool> is_visible() const override;
    Result<bool> is_focused() const override;
    Result<std::string> title() const override;
    Result<Theme> theme() const override;
    Result<double> scale_factor() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<PhysicalPosition> inner_position() const override;
    Result<PhysicalSize> outer_size() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<std::optional<Monitor>> current_monitor() const override;
    WindowEventHandlerId on_window_event(WindowEventHandler handler) override;
    void remove_window_event_handler(WindowEventHandlerId id) override;

    void on_focus_changed(bool focused) override;
    bool on_close_requested() override;
    void on_destroyed() override;
    void on_navigation_started() override;
    void on_drag_drop(const platform::DragDropEvent& event) override;

  private:
    void dispatch(const WindowEvent& event);
    Error gone() const;

    // Held by reference, so the core has to outlive this window.
    AppCore& m_core;
    WindowConfig m_config;
    std::unique_ptr<platform::NativeWindow> m_native;
    // Ordered by id, which makes dispatch() call handlers in the order they were added.
    std::map<WindowEventHandlerId, WindowEventHandler> m_handlers;
    // Never steps back, so a stale id cannot remove a handler added later.
    WindowEventHandlerId m_next_handler = 1;
};

} // namespace framework

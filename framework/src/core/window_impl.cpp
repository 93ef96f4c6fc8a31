/*
 * Passes calls on a window handle down to its native window, and what the native window reports
 * back up to registered handlers, the page, or both. A command or query first checks that it runs
 * on the UI thread, then forwards, or returns an error when no native window is attached. The
 * object can outlive its native window: attach() fills the shared pointer, on_destroyed() empties
 * it, and calls made outside that span still get an answer.
 */
#include "core/window_impl.hpp"

#include "core/app_core.hpp"
#include "framework/ui_thread.hpp"
#include "services/geometry_json.hpp"

namespace framework {

WindowImpl::WindowImpl(AppCore& core, WindowConfig config)
    : m_core(core), m_config(std::move(config)) {}

WindowImpl::~WindowImpl() = default;

// The native window needs an observer to report to before it can exist, so this object is built
// first and given its native window here. Until then each forwarded call returns the gone() error.
void WindowImpl::attach(std::unique_ptr<platform::NativeWindow> native) {
    m_native = std::move(native);
}

Error WindowImpl::gone() const {
    return make_error("window not found: " + m_config.label);
}

// Expands to two statements, the second an unfinished return, so it has to stand last in a
// function body and cannot be the branch of an if without braces.
#define FORWARD(call)                                                                              \
    if (!m_native) {                                                                               \
        return gone();                                                                             \
    }                                                                                              \
    return m_native->call

Result<void> WindowImpl::show() {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(show());
}
Result<void> WindowImpl::hide() {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(hide());
}
Result<void> WindowImpl::set_focus() {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(set_focus());
}
// Only asks: success does not mean the window closed, since on_close_requested() can still refuse.
Result<void> WindowImpl::close() {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(request_close());
}
Result<bool> WindowImpl::is_visible() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(is_visible());
}
Result<bool> WindowImpl::is_focused() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(is_focused());
}
Result<std::string> WindowImpl::title() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(title());
}
Result<Theme> WindowImpl::theme() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(theme());
}
Result<double> WindowImpl::scale_factor() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(scale_factor());
}
Result<PhysicalPosition> WindowImpl::outer_position() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(outer_position());
}
Result<PhysicalPosition> WindowImpl::inner_position() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(inner_position());
}
Result<PhysicalSize> WindowImpl::outer_size() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(outer_size());
}
Result<PhysicalSize> WindowImpl::inner_size() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(inner_size());
}
Result<void> WindowImpl::set_position(PhysicalPosition position) {
    FRAMEWORK_ASSERT_UI_THREAD();
    FORWARD(set_position(position));
}

#undef FORWARD

Result<void> WindowImpl::destroy() {
    FRAMEWORK_ASSERT_UI_THREAD();
    if (!m_native) {
        return gone();
    }
    // The native destroy reports back through on_destroyed, which drops m_native.
    return m_native->destroy();
}

Result<std::optional<Monitor>> WindowImpl::current_monitor() const {
    FRAMEWORK_ASSERT_UI_THREAD();
    FRAMEWORK_TRY(position, outer_position());
    FRAMEWORK_TRY(size, outer_size());
    // Dividing by 2.0 keeps the half pixel: x 100 and width 801 give a centre of 500.5. The centre
    // picks the monitor, so a window across two monitors counts for the one that holds its middle.
    double cx = position.x + size.width / 2.0;
    double cy = position.y + size.height / 2.0;
    return m_core.monitor_from_point(cx, cy);
}

WindowEventHandlerId WindowImpl::on_window_event(WindowEventHandler handler) {
    FRAMEWORK_ASSERT_UI_THREAD();
    auto id = m_next_handler++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void WindowImpl::remove_window_event_handler(WindowEventHandlerId id) {
    FRAMEWORK_ASSERT_UI_THREAD();
    // An id that is unknown or already removed is ignored.
    m_handlers.erase(id);
}

void WindowImpl::dispatch(const WindowEvent& event) {
    FRAMEWORK_ASSERT_UI_THREAD();
    // A handler may add or remove handlers; iterate over a snapshot.
    auto handlers = m_handlers;
    // Handlers run in registration order, as ids only grow. One removed during this loop is still
    // called for the current event; one added during it first sees the next event.
    for (auto& [id, handler] : handlers) {
        handler(event);
    }
}

void WindowImpl::on_focus_changed(bool focused) {
    FRAMEWORK_ASSERT_UI_THREAD();
    dispatch(WindowEvent{WindowEvent::Kind::Focused, focused, nullptr});
    m_core.emit_to(m_config.label, focused ? focus_event : blur_event, nullptr);
}

// Native handlers are asked first and the page only if none of them prevented the close, so a
// prevented request never reaches the page.
bool WindowImpl::on_close_requested() {
    FRAMEWORK_ASSERT_UI_THREAD();
    CloseRequest request;
    // The request lives on this stack frame, so a handler may use the pointer only during its
    // call. The remaining handlers still run after one has prevented the close.
    dispatch(WindowEvent{WindowEvent::Kind::CloseRequested, false, &request});
    if (request.is_prevented()) {
        return false;
    }
    // A page that listens for close requests decides itself: it hides, or destroys.
    if (m_core.page_listens(m_config.label, close_requested_event)) {
        // With a page listening the answer is no, whatever the page does next: the window stays
        // until something destroys it.
        m_core.emit_to(m_config.label, close_requested_event, nullptr);
        return false;
    }
    return true;
}

void WindowImpl::on_destroyed() {
    FRAMEWORK_ASSERT_UI_THREAD();
    // The native window is inside its own signal handler: free it once that returned.
    m_core.release_later(std::move(m_native));
    // The native window is already given up here, so a handler that queries this window gets the
    // gone() error. The core is told last, after the handlers have run.
    dispatch(WindowEvent{WindowEvent::Kind::Destroyed, false, nullptr});
    m_core.window_destroyed(m_config.label);
}

// Only the core is told; handlers from on_window_event() belong to the application, not the page,
// and stay registered.
void WindowImpl::on_navigation_started() {
    FRAMEWORK_ASSERT_UI_THREAD();
    m_core.page_navigated(m_config.label);
}

// Goes to the page alone: no handler from on_window_event() sees drags.
void WindowImpl::on_drag_drop(const platform::DragDropEvent& event) {
    FRAMEWORK_ASSERT_UI_THREAD();
    using Kind = platform::DragDropEvent::Kind;
    const nlohmann::json position = to_json(event.position);
    switch (event.kind) {
    case Kind::Enter:
        m_core.emit_to(m_config.label, drag_enter_event,
                       {{"paths", event.paths}, {"position", position}});
        break;
    case Kind::Over:
        // Paths come with Enter and Drop only, so a page that needs them while the pointer moves
        // has to keep those from Enter.
        m_core.emit_to(m_config.label, drag_over_event, {{"position", position}});
        break;
    case Kind::Drop:
        m_core.emit_to(m_config.label, drag_drop_event,
                       {{"paths", event.paths}, {"position", position}});
        break;
    case Kind::Leave:
        m_core.emit_to(m_config.label, drag_leave_event, nullptr);
        break;
    }
}

} // namespace framework

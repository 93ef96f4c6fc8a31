#include "core/window_impl.hpp"

#include "core/app_core.hpp"
#include "services/geometry_json.hpp"

namespace framework {

WindowImpl::WindowImpl(AppCore& core, WindowConfig config)
    : m_core(core), m_config(std::move(config)) {}

WindowImpl::~WindowImpl() = default;

void WindowImpl::attach(std::unique_ptr<platform::NativeWindow> native) {
    m_native = std::move(native);
}

Error WindowImpl::gone() const {
    return make_error("window not found: " + m_config.label);
}

#define FORWARD(call)                                                                              \
    if (!m_native) {                                                                               \
        return gone();                                                                             \
    }                                                                                              \
    return m_native->call

Result<void> WindowImpl::show() {
    FORWARD(show());
}
Result<void> WindowImpl::hide() {
    FORWARD(hide());
}
Result<void> WindowImpl::set_focus() {
    FORWARD(set_focus());
}
Result<void> WindowImpl::close() {
    FORWARD(request_close());
}
Result<bool> WindowImpl::is_visible() const {
    FORWARD(is_visible());
}
Result<bool> WindowImpl::is_focused() const {
    FORWARD(is_focused());
}
Result<std::string> WindowImpl::title() const {
    FORWARD(title());
}
Result<Theme> WindowImpl::theme() const {
    FORWARD(theme());
}
Result<double> WindowImpl::scale_factor() const {
    FORWARD(scale_factor());
}
Result<PhysicalPosition> WindowImpl::outer_position() const {
    FORWARD(outer_position());
}
Result<PhysicalPosition> WindowImpl::inner_position() const {
    FORWARD(inner_position());
}
Result<PhysicalSize> WindowImpl::outer_size() const {
    FORWARD(outer_size());
}
Result<PhysicalSize> WindowImpl::inner_size() const {
    FORWARD(inner_size());
}
Result<void> WindowImpl::set_position(PhysicalPosition position) {
    FORWARD(set_position(position));
}

#undef FORWARD

Result<void> WindowImpl::destroy() {
    if (!m_native) {
        return gone();
    }
    // The native destroy reports back through on_destroyed, which drops m_native.
    return m_native->destroy();
}

Result<std::optional<Monitor>> WindowImpl::current_monitor() const {
    FRAMEWORK_TRY(position, outer_position());
    FRAMEWORK_TRY(size, outer_size());
    double cx = position.x + size.width / 2.0;
    double cy = position.y + size.height / 2.0;
    return m_core.monitor_from_point(cx, cy);
}

WindowEventHandlerId WindowImpl::on_window_event(WindowEventHandler handler) {
    auto id = m_next_handler++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void WindowImpl::remove_window_event_handler(WindowEventHandlerId id) {
    m_handlers.erase(id);
}

void WindowImpl::dispatch(const WindowEvent& event) {
    // A handler may add or remove handlers; iterate over a snapshot.
    auto handlers = m_handlers;
    for (auto& [id, handler] : handlers) {
        handler(event);
    }
}

void WindowImpl::on_focus_changed(bool focused) {
    dispatch(WindowEvent{WindowEvent::Kind::Focused, focused, nullptr});
    m_core.emit_to(m_config.label, focused ? focus_event : blur_event, nullptr);
}

bool WindowImpl::on_close_requested() {
    CloseRequest request;
    dispatch(WindowEvent{WindowEvent::Kind::CloseRequested, false, &request});
    if (request.is_prevented()) {
        return false;
    }
    // A page that listens for close requests decides itself: it hides, or destroys.
    if (m_core.page_listens(m_config.label, close_requested_event)) {
        m_core.emit_to(m_config.label, close_requested_event, nullptr);
        return false;
    }
    return true;
}

void WindowImpl::on_destroyed() {
    // The native window is inside its own signal handler: free it once that returned.
    m_core.release_later(std::move(m_native));
    dispatch(WindowEvent{WindowEvent::Kind::Destroyed, false, nullptr});
    m_core.window_destroyed(m_config.label);
}

void WindowImpl::on_navigation_started() {
    m_core.page_navigated(m_config.label);
}

void WindowImpl::on_drag_drop(const platform::DragDropEvent& event) {
    using Kind = platform::DragDropEvent::Kind;
    const nlohmann::json position = to_json(event.position);
    switch (event.kind) {
    case Kind::Enter:
        m_core.emit_to(m_config.label, drag_enter_event,
                       {{"paths", event.paths}, {"position", position}});
        break;
    case Kind::Over:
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

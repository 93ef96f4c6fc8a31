#include "window_handlers.hpp"

namespace lumvo {

void handle_main_window_event(ShellWindow& popover, const PopoverBlurGuard& guard,
                              const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::Unfocused)
        return;
    if (guard.suppresses_blur())
        return;
    (void)popover.hide();
}

void handle_receive_window_event(ShellWindow& receive, const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::CloseRequested)
        return;
    if (event.prevent_close)
        event.prevent_close();
    (void)receive.hide();
}

} // namespace lumvo

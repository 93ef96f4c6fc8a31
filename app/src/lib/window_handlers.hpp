#pragma once

#include "popover_blur_guard.hpp"
#include "tray_shell.hpp"

namespace lumvo {

// The popover hides when it loses the focus, unless the guard says the loss follows
// right on the click that opened it. Every other event is ignored.
void handle_main_window_event(ShellWindow& popover, const PopoverBlurGuard& guard,
                              const WindowEvent& event);

// The receive window is never destroyed by a close request: it is hidden instead, so it
// keeps its page and state for the next transfer.
void handle_receive_window_event(ShellWindow& receive, const WindowEvent& event);

} // namespace lumvo

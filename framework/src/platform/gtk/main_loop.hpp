#pragma once

#include <functional>
#include <glib.h>
#include <memory>

namespace framework::platform::gtk {

// Runs `task` on the GTK main loop (the default main context) from any thread, from the
// loop's next iteration, never inside the caller. GLib owns the task until its destroy
// notify hands it back to a unique_ptr, so a task the loop drops unrun (the loop ended) is
// still destroyed, together with whatever it holds.
inline void post_to_main_loop(std::function<void()> task) {
    using Task = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Task>(std::move(task)).release(),
        [](gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); });
}

} // namespace framework::platform::gtk

/*
 * Declares the factory that builds a native window or returns an error instead.
 */
#pragma once

#include "platform/gtk/gtk_shared.hpp"

#include <memory>

namespace framework::platform::gtk {

Result<std::unique_ptr<NativeWindow>>
create_gtk_window(GtkShared& shared, const WindowConfig& config, WindowObserver& observer);

} // namespace framework::platform::gtk

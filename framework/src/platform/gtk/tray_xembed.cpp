/*
 * Shows the tray icon through GtkStatusIcon and turns its signals into the framework's tray
 * events. Presses and releases share one handler, which adds the icon's rectangle in physical
 * pixels; menu requests are passed on separately. The signal handlers hold a raw pointer to the
 * object, so they are disconnected when it is destroyed.
 */
#include "platform/gtk/tray_xembed.hpp"

#include <algorithm>

namespace framework::platform::gtk {

// GtkStatusIcon is deprecated because Wayland has no XEmbed, yet it is still how an X11
// system tray without a StatusNotifierWatcher shows an icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

XEmbedStatusIcon::XEmbedStatusIcon(GdkPixbuf* image, Callbacks callbacks)
    : m_icon(GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(image))),
      m_callbacks(std::move(callbacks)) {
    // A new GtkStatusIcon is visible by default; this keeps it hidden until the owner calls
    // set_visible(true).
    gtk_status_icon_set_visible(m_icon.get(), FALSE);
    g_signal_connect(m_icon.get(), "button-press-event", G_CALLBACK(&XEmbedStatusIcon::on_button),
                     this);
    g_signal_connect(m_icon.get(), "button-release-event", G_CALLBACK(&XEmbedStatusIcon::on_button),
                     this);
    g_signal_connect(m_icon.get(), "popup-menu", G_CALLBACK(&XEmbedStatusIcon::on_popup_menu),
                     this);
}

// Disconnecting and hiding do not depend on this being the last reference to the icon: if another
// one remains, no signal reaches the dead object and the icon still leaves the tray.
XEmbedStatusIcon::~XEmbedStatusIcon() {
    g_signal_handlers_disconnect_by_data(m_icon.get(), this);
    gtk_status_icon_set_visible(m_icon.get(), FALSE);
}

void XEmbedStatusIcon::set_visible(bool visible) {
    gtk_status_icon_set_visible(m_icon.get(), visible);
}

// Gives an empty rectangle when GTK cannot tell where the icon is. With scale 2, a 24x24 icon at
// (1200, 0) is looked up by its centre (1212, 12) and becomes 48x48 at (2400, 0).
ScreenRect XEmbedStatusIcon::geometry() const {
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(m_icon.get(), nullptr, &area, nullptr))
        return {};
    // GDK works in logical pixels; the window and monitor positions the shell compares
    // against are physical, so scale by the monitor's factor here.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(
                                        display, area.x + area.width / 2, area.y + area.height / 2)
                                  : nullptr;
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    // Negative sizes are raised to 0 first, as the unsigned cast would turn them into huge values.
    return {PhysicalPosition{area.x * scale, area.y * scale},
            PhysicalSize{static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
                         static_cast<std::uint32_t>(std::max(area.height, 0) * scale)}};
}

gboolean XEmbedStatusIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* icon = static_cast<XEmbedStatusIcon*>(self);
    if (!icon->m_callbacks.click)
        return FALSE;
    MouseButton button;
    switch (event->button) {
    case GDK_BUTTON_PRIMARY:
        button = MouseButton::Left;
        break;
    case GDK_BUTTON_MIDDLE:
        button = MouseButton::Middle;
        break;
    case GDK_BUTTON_SECONDARY:
        button = MouseButton::Right;
        break;
    default:
        return FALSE;
    }
    // GDK sends a double click on top of the normal presses, so the owner sees Click pressed,
    // released, pressed, then DoubleClick pressed, then Click released.
    const auto kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEventKind::DoubleClick
                                                       : TrayIconEventKind::Click;
    // The third press has already been reported as an ordinary Click, so the extra triple-click
    // event is dropped.
    if (event->type == GDK_3BUTTON_PRESS)
        return FALSE;
    const auto state =
        event->type == GDK_BUTTON_RELEASE ? MouseButtonState::Released : MouseButtonState::Pressed;
    icon->m_callbacks.click(kind, button, state, icon->geometry());
    // Let GtkStatusIcon go on, so a right press still raises "popup-menu".
    return FALSE;
}

// Button and time go on unchanged, in the form TrayMenu::popup_for_status_icon takes them.
void XEmbedStatusIcon::on_popup_menu(GtkStatusIcon*, guint button, guint32 time, gpointer self) {
    auto* icon = static_cast<XEmbedStatusIcon*>(self);
    if (icon->m_callbacks.popup_menu)
        icon->m_callbacks.popup_menu(button, time);
}

G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace framework::platform::gtk

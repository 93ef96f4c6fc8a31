#pragma once

#include "framework/platform/tray.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace framework::platform::gtk {

// The fallback for X11 panels without a StatusNotifierWatcher: an XEmbed status icon
// (GtkStatusIcon). It reports every button press and release with the icon's geometry;
// right-button handling (the menu) is left to the owner through `on_popup_menu`.
class XEmbedStatusIcon {
  public:
    struct Callbacks {
        std::function<void(TrayIconEventKind, MouseButton, MouseButtonState, ScreenRect)> click;
        std::function<void(guint button, guint32 activate_time)> popup_menu;
    };

    XEmbedStatusIcon(GdkPixbuf* image, Callbacks callbacks);
    ~XEmbedStatusIcon();
    XEmbedStatusIcon(const XEmbedStatusIcon&) = delete;
    XEmbedStatusIcon& operator=(const XEmbedStatusIcon&) = delete;

    void set_visible(bool visible);
    GtkStatusIcon* widget() const { return m_icon.get(); }

  private:
    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
    static void on_popup_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer self);
    ScreenRect geometry() const;

    GObjectPtr<GtkStatusIcon> m_icon;
    Callbacks m_callbacks;
};

} // namespace framework::platform::gtk

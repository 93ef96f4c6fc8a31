#pragma once

#include "framework/platform/tray.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <memory>
#include <vector>

namespace framework::platform::gtk {

// The status icon's menu: one GTK menu, popped up by the XEmbed icon and exported over
// D-Bus (com.canonical.dbusmenu) for StatusNotifierItem hosts, so both paths run the
// same items and the same handler.
class TrayMenu {
  public:
    static constexpr const char* object_path = "/MenuBar";

    static Result<std::unique_ptr<TrayMenu>>
    create(const std::vector<MenuEntry>& entries, std::function<void(const MenuEvent&)> on_chosen);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    TrayMenu() = default;

    GtkMenu* widget() const { return m_menu; }
    // Pops the menu up with its top-left corner at the screen point (x, y).
    void popup_at(int x, int y, guint button, guint32 activate_time);
    void popup_for_status_icon(GtkStatusIcon* icon, guint button, guint32 activate_time);

  private:
    struct Item {
        TrayMenu* menu;
        std::string id;
    };
    struct Anchor {
        int x;
        int y;
    };
    static void position_at_anchor(GtkMenu* menu, gint* x, gint* y, gboolean* push_in,
                                   gpointer data);
    static void on_activate(GtkMenuItem* widget, gpointer data);

    GtkMenu* m_menu = nullptr; // owned through a sink reference
    GObjectPtr<DbusmenuServer> m_server;
    std::vector<std::unique_ptr<Item>> m_items;
    std::function<void(const MenuEvent&)> m_on_chosen;
    Anchor m_anchor{0, 0};
};

} // namespace framework::platform::gtk

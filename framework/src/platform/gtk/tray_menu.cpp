/*
 * Builds one GTK menu and exports it over D-Bus, so that it can pop up locally or be drawn by a
 * panel. The D-Bus tree is parsed from the finished widgets, so entries must be in place before
 * the export. A choice made either way activates the GTK item and ends in on_activate, which
 * passes the entry's id to the application.
 */
#include "platform/gtk/tray_menu.hpp"

#include <libdbusmenu-gtk/parser.h>

namespace framework::platform::gtk {

Result<std::unique_ptr<TrayMenu>>
TrayMenu::create(const std::vector<MenuEntry>& entries,
                 std::function<void(const MenuEvent&)> on_chosen) {
    // An early error return destroys this half-built menu through the destructor, which copes with
    // a missing server.
    auto menu = std::make_unique<TrayMenu>();
    menu->m_on_chosen = std::move(on_chosen);
    menu->m_menu = GTK_MENU(gtk_menu_new());
    // This reference keeps the menu valid until the destructor gives it back.
    g_object_ref_sink(menu->m_menu);

    for (const MenuEntry& entry : entries) {
        GtkWidget* widget = nullptr;
        if (entry.kind == MenuEntry::Kind::Separator) {
            widget = gtk_separator_menu_item_new();
        } else {
            if (entry.id.empty())
                return make_error("menu item without an id");
            // Labels are shown as given: no mnemonic underscores.
            widget = gtk_menu_item_new_with_label(entry.text.c_str());
            gtk_widget_set_sensitive(widget, entry.enabled);
            if (!entry.accelerator.empty()) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(entry.accelerator.c_str(), &key, &modifiers);
                // GTK sets the key to 0 when it cannot parse the text.
                if (key == 0)
                    return make_error("invalid keyboard shortcut: " + entry.accelerator);
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
            }
            // Each Item is allocated on its own, so the pointer given to the signal stays valid
            // when the vector grows.
            auto& item =
                menu->m_items.emplace_back(std::make_unique<Item>(Item{menu.get(), entry.id}));
            g_signal_connect(widget, "activate", G_CALLBACK(&TrayMenu::on_activate), item.get());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu->m_menu), widget);
    }
    gtk_widget_show_all(GTK_WIDGET(menu->m_menu));

    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu->m_menu));
    if (!root)
        return make_error("tray menu could not be exported");
    menu->m_server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(object_path));
    dbusmenu_server_set_root(menu->m_server.get(), root);
    // The server keeps its own reference to the root.
    g_object_unref(root);
    return menu;
}

TrayMenu::~TrayMenu() {
    // The export ends before the widgets it mirrors are destroyed.
    m_server.reset();
    if (m_menu) {
        // An activation during the teardown then finds no menu and is ignored.
        for (auto& item : m_items)
            item->menu = nullptr;
        gtk_widget_destroy(GTK_WIDGET(m_menu));
        g_object_unref(m_menu);
    }
}

// GtkStatusIcon has only the old positioning API, and a menu asked for over D-Bus has no
// triggering event to anchor the newer one to.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void TrayMenu::popup_at(int x, int y, guint button, guint32 activate_time) {
    // Stored because GTK asks for the position through the callback, which reads it from here.
    m_anchor = {x, y};
    gtk_menu_popup(m_menu, nullptr, nullptr, &TrayMenu::position_at_anchor, this, button,
                   activate_time);
}

void TrayMenu::popup_for_status_icon(GtkStatusIcon* icon, guint button, guint32 activate_time) {
    gtk_menu_popup(m_menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button,
                   activate_time);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void TrayMenu::position_at_anchor(GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer data) {
    // Setting push_in lets GTK shift a menu that would not fit on the screen.
    const auto* menu = static_cast<const TrayMenu*>(data);
    *x = menu->m_anchor.x;
    *y = menu->m_anchor.y;
    *push_in = TRUE;
}

void TrayMenu::on_activate(GtkMenuItem*, gpointer data) {
    const auto* item = static_cast<const Item*>(data);
    if (item->menu && item->menu->m_on_chosen)
        item->menu->m_on_chosen(MenuEvent{item->id});
}

} // namespace framework::platform::gtk

#pragma once

#include "framework/result.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace framework::platform::gtk {

// One StatusNotifierItem (org.kde.StatusNotifierItem) on the session bus under a bus name
// of its own, registered with the StatusNotifierWatcher whenever one is on the bus. Its
// menu is the dbusmenu object that TrayMenu exports on the same connection. All callbacks
// run on the UI thread's main context.
class StatusNotifierItem {
  public:
    static constexpr const char* object_path = "/StatusNotifierItem";

    struct Description {
        std::string bus_name; // org.kde.StatusNotifierItem-<pid>-<n>
        std::string id;
        GVariant* icon_pixmaps = nullptr; // a(iiay); a floating reference is sunk
        bool item_is_menu = false;
        std::string menu_path;
    };
    struct Callbacks {
        std::function<void(int x, int y)> activate;           // primary (left) button
        std::function<void(int x, int y)> secondary_activate; // middle button
        std::function<void(int x, int y)> context_menu;       // host asks us to show the menu
        // True once a watcher accepted the item, false when there is none (any more).
        std::function<void(bool shown_by_host)> host_changed;
    };

    static Result<std::unique_ptr<StatusNotifierItem>>
    create(GDBusConnection* connection, Description description, Callbacks callbacks);
    StatusNotifierItem() = default;
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  private:
    static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* property, GError** error,
                                     gpointer self);
    static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer self);
    static void on_name_lost(GDBusConnection*, const gchar* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                    gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);
    static void on_registered(GObject* connection, GAsyncResult* result, gpointer self);

    void register_with_watcher();
    void set_shown_by_host(bool shown);

    GObjectPtr<GDBusConnection> m_connection;
    Description m_description;
    GVariantPtr m_icon_pixmaps;
    Callbacks m_callbacks;
    GObjectPtr<GCancellable> m_cancellable;
    guint m_registration = 0;
    guint m_name_owner = 0;
    guint m_watcher_watch = 0;
    bool m_name_acquired = false;
    std::string m_watcher_owner; // empty while no watcher is on the bus
    bool m_shown_by_host = false;
};

} // namespace framework::platform::gtk

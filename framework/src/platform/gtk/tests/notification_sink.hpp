/*
 * Plays the desktop's notification server inside the test process, so tests can see what a
 * notifier really sends. start() connects to the session bus, registers the object and claims the
 * name; from then on handle_call copies each Notify into m_calls, which calls() exposes. The GLib
 * callbacks reach the sink through a raw pointer and run only while the main context is being
 * iterated.
 */
#pragma once

#include <gio/gio.h>
#include <string>
#include <vector>

namespace framework::platform::gtk::testing {

// A stand-in notification server: owns org.freedesktop.Notifications on the session bus
// and records every Notify call. Its replies are dispatched by the default main
// context, so the test's thread must turn it.
class NotificationSink {
  public:
    // The members follow the order of Notify's arguments, and handle_call fills them by position,
    // so reordering them would mix up values. Hints are only counted.
    struct Call {
        std::string app_name;
        guint32 replaces_id = 0;
        std::string app_icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::size_t hint_count = 0;
        gint32 expire_timeout = 0;
    };

    NotificationSink() = default;
    ~NotificationSink() {
        // The name and the object both refer to this sink, so they are withdrawn before the
        // connection is released. The checks let a sink that never started, or stopped halfway, be
        // destroyed too.
        if (m_owner_id != 0) {
            g_bus_unown_name(m_owner_id);
        }
        if (m_registration_id != 0) {
            g_dbus_connection_unregister_object(m_bus, m_registration_id);
        }
        if (m_bus != nullptr) {
            g_object_unref(m_bus);
        }
    }
    // A copy would release the same bus registrations twice, and the callbacks know only the
    // original's address.
    NotificationSink(const NotificationSink&) = delete;
    NotificationSink& operator=(const NotificationSink&) = delete;

    // Registers the object and asks for the name; true once the name is ours.
    bool start() {
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (m_bus == nullptr) {
            return false;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable = {handle_call, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a client that sees the name
        // finds the object behind it. A failed registration gives 0, which the return value below
        // takes into account.
        m_registration_id =
            g_dbus_connection_register_object(m_bus, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        m_owner_id = g_bus_own_name_on_connection(
            m_bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<NotificationSink*>(self)->m_owned = true;
            },
            [](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<NotificationSink*>(self)->m_lost = true;
            },
            this, nullptr);
        // Each turn blocks until something is dispatched. If another program holds the name, the
        // second callback sets m_lost and the loop ends instead of waiting for a name that may
        // never come.
        while (!m_owned && !m_lost) {
            g_main_context_iteration(nullptr, TRUE);
        }
        return m_owned && m_registration_id != 0;
    }

    const std::vector<Call>& calls() const { return m_calls; }

  private:
    // The argument types have to agree with the format string in handle_call: s, u, s, s, s, as,
    // a{sv} and i.
    static constexpr const char* introspection =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "</interface></node>";

    static void handle_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<NotificationSink*>(data);
        if (g_strcmp0(method, "Notify") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.test.Unknown", method);
            return;
        }
        const gchar *app_name, *icon, *summary, *body;
        guint32 replaces_id;
        GVariantIter* actions;
        GVariant* hints;
        gint32 timeout;
        // The "&s" strings point into the parameters and are copied into the Call while those are
        // alive. The iterator and the hints are owned here and are released below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces_id, &icon, &summary,
                      &body, &actions, &hints, &timeout);
        Call call{app_name, replaces_id, icon, summary, body, {}, g_variant_n_children(hints),
                  timeout};
        const gchar* action;
        while (g_variant_iter_next(actions, "&s", &action)) {
            call.actions.emplace_back(action);
        }
        g_variant_iter_free(actions);
        g_variant_unref(hints);
        self->m_calls.push_back(std::move(call));
        // The id is the number of calls so far, counted after the new one is stored, so the first
        // notification gets 1 and the second 2.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u)", static_cast<guint32>(self->m_calls.size())));
    }

    GDBusConnection* m_bus = nullptr;
    guint m_registration_id = 0;
    guint m_owner_id = 0;
    bool m_owned = false;
    bool m_lost = false;
    std::vector<Call> m_calls;
};

} // namespace framework::platform::gtk::testing

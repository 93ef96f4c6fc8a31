// A minimal StatusNotifierWatcher and host for tests: it owns
// org.kde.StatusNotifierWatcher on the session bus, accepts item registrations and prints
// "registered <service>" for each. With --icon-png PATH it also reads the item's
// IconPixmap the way a panel would and saves the largest pixmap as a PNG, so a test can
// look at the icon as a StatusNotifierItem host receives it.

#include "platform/gtk/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using framework::platform::gtk::GErrorPtr;
using framework::platform::gtk::GObjectPtr;
using framework::platform::gtk::GVariantPtr;

// Both methods take a single string, and on_method_call relies on that when it unpacks the
// parameters before looking at the method name.
constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Handed to the bus callbacks as a raw pointer; it lives in main for as long as the loop runs. An
// empty icon_png means that no icon is fetched, and items keeps registrations in order of arrival,
// duplicates included.
struct Watcher {
    GMainLoop* loop = nullptr;
    std::string icon_png;
    std::vector<std::string> items;
};

// Picks the pixmap with the largest area, reorders its bytes and writes a PNG. Returns false when
// there is no pixmap with a positive area, when the byte count does not fit the size, or when
// saving fails.
bool save_largest_pixmap(GVariant* pixmaps, const std::string& path) {
    GVariantIter iter;
    g_variant_iter_init(&iter, pixmaps);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* data = nullptr;
    GVariantPtr best;
    gint32 best_width = 0;
    gint32 best_height = 0;
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &data)) {
        // Each round yields a new reference to the bytes; owned takes it, so a pixmap that is not
        // chosen is released at the end of the round.
        GVariantPtr owned(data);
        // With 16x16 and then 32x32, 256 beats 0 and 1024 beats 256, so the second is kept.
        // Between equal areas the first one stays.
        if (width * height > best_width * best_height) {
            best = std::move(owned);
            best_width = width;
            best_height = height;
        }
    }
    gsize size = 0;
    if (!best)
        return false;
    const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(best.get(), &size, 1));
    // The loop below and GdkPixbuf both count on four bytes per pixel without padding: a 22x22
    // icon must have exactly 1936 bytes.
    if (size != static_cast<gsize>(best_width) * best_height * 4)
        return false;
    std::vector<guint8> rgba(size);
    // The item sends alpha first, while GdkPixbuf wants it last: the bytes 80 10 20 30 become 10
    // 20 30 80.
    for (gsize i = 0; i < size; i += 4) {
        rgba[i] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i];
    }
    // The pixbuf uses rgba's memory without copying it and gets no function to free it, so the
    // vector has to outlive the pixbuf. Being declared earlier, it is destroyed later.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, best_width, best_height,
                                 best_width * 4, nullptr, nullptr));
    return gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr);
}

void fetch_icon(GDBusConnection* connection, const std::string& service, const std::string& path) {
    // A registration is a bus name with or without an object path. ":1.42/org/item" splits into
    // ":1.42" and "/org/item"; a plain ":1.42" gets the default path "/StatusNotifierItem".
    const auto slash = service.find('/');
    const std::string name = slash == std::string::npos ? service : service.substr(0, slash);
    const std::string object =
        slash == std::string::npos ? "/StatusNotifierItem" : service.substr(slash);
    GError* error = nullptr;
    // This blocks the main loop for up to 5000 milliseconds, so other registrations wait until the
    // item has answered or the call times out.
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection, name.c_str(), object.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error));
    GErrorPtr owned_error(error);
    if (!reply) {
        g_printerr("icon not readable: %s\n", owned_error->message);
        return;
    }
    // Properties.Get wraps its answer in a variant, which has to be opened to reach the array of
    // pixmaps.
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    GVariantPtr pixmaps(boxed);
    if (save_largest_pixmap(pixmaps.get(), path))
        g_print("icon saved %s\n", path.c_str());
}

void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
        // Items may register with an object path only; the sender names the bus then.
        std::string full = service[0] == '/' ? std::string(sender) + service : std::string(service);
        // Stored in its full form, so a sender ":1.42" that registers "/org/item" is listed as
        // ":1.42/org/item".
        watcher->items.push_back(full);
        // The answer goes out before the icon is fetched: an item that waits for its registration
        // to finish could not serve the property request in the meantime.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(
            connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered", g_variant_new("(s)", full.c_str()), nullptr);
        g_print("registered %s\n", full.c_str());
        if (!watcher->icon_png.empty())
            fetch_icon(connection, full, watcher->icon_png);
        return;
    }
    // A host registration is acknowledged but not recorded, as this program already reports that a
    // host is present.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer data) {
    const auto* watcher = static_cast<const Watcher*>(data);
    const std::string_view name(property);
    if (name == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion")
        return g_variant_new_int32(0);
    // The one property left is the list of items. The builder is given its type, so an empty list
    // still makes a valid array of strings.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher->items)
        g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

} // namespace

int main(int argc, char** argv) {
    Watcher watcher;
    // The bound ensures that a value follows the option: a trailing --icon-png is ignored, and if
    // the option is repeated the last path wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--icon-png")
            watcher.icon_png = argv[i + 1];

    GError* error = nullptr;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        g_printerr("no session bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    // Done before the name is requested, so that a program which sees the watcher appear can
    // register with it at once.
    g_dbus_connection_register_object(bus.get(), "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, &watcher, nullptr, nullptr);
    g_dbus_node_info_unref(node);

    // The loop must exist before the name is requested, because the name-lost callback quits it.
    watcher.loop = g_main_loop_new(nullptr, FALSE);
    // Without queueing, a name that is already taken leads straight to the second callback, which
    // ends the program rather than leaving it waiting behind the other owner.
    g_bus_own_name_on_connection(
        bus.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { g_print("watching\n"); },
        [](GDBusConnection*, const gchar*, gpointer data) {
            g_printerr("org.kde.StatusNotifierWatcher is taken\n");
            g_main_loop_quit(static_cast<Watcher*>(data)->loop);
        },
        &watcher, nullptr);
    g_main_loop_run(watcher.loop);
    g_main_loop_unref(watcher.loop);
    // Only losing the name, or failing to get it, quits the loop, so reaching this point is a
    // failure.
    return 1;
}

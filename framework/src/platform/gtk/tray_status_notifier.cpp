/*
 * Publishes a tray icon as a D-Bus object that panels read and call, and announces it to the
 * watcher on the bus. create exports the object, then requests a bus name and watches for the
 * watcher; both results arrive later through the main loop, in either order, and
 * register_with_watcher makes its call once both are in. Replies and losses end in
 * set_shown_by_host, which tells the owner whether a host has the icon. GDBus holds the item as a
 * raw pointer, so the destructor has to end these subscriptions.
 */
#include "platform/gtk/tray_status_notifier.hpp"

#include <string_view>

namespace framework::platform::gtk {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
// Serves both as the bus name to watch and as the interface name in the registration call.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// GDBus checks incoming calls against this XML before the handlers run, so on_method_call can rely
// on the argument types. A property listed here needs a branch in on_get_property that returns the
// declared type, such as a boolean for ItemIsMenu.
constexpr const char* introspection_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// An empty array has no element to infer a type from, so the type is passed explicitly. The result
// is floating, and whoever receives it takes it over.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

} // namespace

// A failed step destroys the half-built item on return, which works because each id stays 0 until
// its step succeeds. Success means only that the object is exported: whether a watcher accepted it
// is reported later through host_changed.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* connection,
                                                                       Description description,
                                                                       Callbacks callbacks) {
    // Moving the unique_ptr to the caller does not move the item, so the raw pointers given to
    // GDBus below stay valid.
    auto item = std::make_unique<StatusNotifierItem>();
    item->m_connection = GObjectPtr<GDBusConnection>::ref(connection);
    // Sinking takes over a floating reference, or adds one to a normal reference. The pointer in
    // the description is then cleared, leaving m_icon_pixmaps as the one owner. The caller must
    // supply a non-null variant.
    item->m_icon_pixmaps.reset(g_variant_ref_sink(description.icon_pixmaps));
    description.icon_pixmaps = nullptr;
    item->m_description = std::move(description);
    item->m_callbacks = std::move(callbacks);
    item->m_cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

    GError* error = nullptr;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
        g_dbus_node_info_new_for_xml(introspection_xml, &error));
    if (!node)
        return to_error(error, "status notifier interface");

    // The setter slot is null because the XML declares its properties read-only.
    static const GDBusInterfaceVTable vtable{
        &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
    // Exported before the name is requested, so a panel that sees the name can already read the
    // properties. The connection keeps its own reference to the interface description, so node may
    // go at the end of this function.
    item->m_registration = g_dbus_connection_register_object(
        connection, object_path, node->interfaces[0], &vtable, item.get(), nullptr, &error);
    if (item->m_registration == 0)
        return to_error(error, "status notifier object");

    // Without queueing, a name that is already taken leads to on_name_lost instead of a wait for
    // its owner to leave.
    item->m_name_owner = g_bus_own_name_on_connection(
        connection, item->m_description.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        &StatusNotifierItem::on_name_acquired, &StatusNotifierItem::on_name_lost, item.get(),
        nullptr);
    // GLib reports the starting state too: with no watcher on the bus, on_watcher_vanished still
    // runs and the owner hears false.
    item->m_watcher_watch = g_bus_watch_name_on_connection(
        connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &StatusNotifierItem::on_watcher_appeared, &StatusNotifierItem::on_watcher_vanished,
        item.get(), nullptr);
    return item;
}

// A pending registration call still completes after the cancel, with a cancelled error that
// on_registered recognises without touching the item. The connection is a member, so it is still
// alive for the unregister call.
StatusNotifierItem::~StatusNotifierItem() {
    if (m_cancellable)
        g_cancellable_cancel(m_cancellable.get());
    if (m_watcher_watch)
        g_bus_unwatch_name(m_watcher_watch);
    if (m_name_owner)
        g_bus_unown_name(m_name_owner);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection.get(), m_registration);
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const std::string_view name(method);
    // Scroll carries an integer and a string, so it must leave before the "(ii)" read below, which
    // fits the other three methods.
    if (name == "Scroll") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Answer first: the caller (the panel) must not wait while a window is shown.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const auto& callbacks = item->m_callbacks;
    // A click without a matching callback is dropped here; the panel has had its answer either
    // way.
    if (name == "Activate" && callbacks.activate)
        callbacks.activate(x, y);
    else if (name == "SecondaryActivate" && callbacks.secondary_activate)
        callbacks.secondary_activate(x, y);
    else if (name == "ContextMenu" && callbacks.context_menu)
        callbacks.context_menu(x, y);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* property, GError** error,
                                              gpointer self) {
    const auto* item = static_cast<const StatusNotifierItem*>(self);
    const std::string_view name(property);
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(item->m_description.id.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    // GDBus consumes one reference of the returned value, so an extra one is taken to keep the
    // stored pixmaps alive for the next read.
    if (name == "IconPixmap")
        return g_variant_ref(item->m_icon_pixmaps.get());
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return empty_pixmaps();
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(item->m_description.item_is_menu);
    // menu_path must be a valid D-Bus object path, because GLib refuses to build this type from
    // other text.
    if (name == "Menu")
        return g_variant_new_object_path(item->m_description.menu_path.c_str());
    if (name == "Title" || name == "IconThemePath" || name == "IconName" ||
        name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    // GDBus expects an error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_name_acquired = true;
    item->register_with_watcher();
}

// Also runs when the name could not be obtained at all, not just when it is lost later.
void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_name_acquired = false;
    item->set_shown_by_host(false);
}

// Runs again after a watcher restart, for example when the panel is relaunched, so the item
// registers anew with the new owner.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                             gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_watcher_owner = owner;
    item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->m_watcher_owner.clear();
    item->set_shown_by_host(false);
}

// Called from both events; the first finds the other condition unmet and returns, the second sends
// the call. The call goes to the unique name of the watcher that was seen, so a successor cannot
// receive it by mistake.
void StatusNotifierItem::register_with_watcher() {
    if (!m_name_acquired || m_watcher_owner.empty())
        return;
    g_dbus_connection_call(
        m_connection.get(), m_watcher_owner.c_str(), watcher_path, watcher_name,
        "RegisterStatusNotifierItem", g_variant_new("(s)", m_description.bus_name.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), &StatusNotifierItem::on_registered, this);
}

void StatusNotifierItem::on_registered(GObject* connection, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error));
    GErrorPtr owned_error(error);
    // A cancelled call means the item is already gone; `self` must not be touched.
    if (owned_error && g_error_matches(owned_error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* item = static_cast<StatusNotifierItem*>(self);
    if (owned_error)
        g_warning("status notifier watcher refused the tray icon: %s", owned_error->message);
    // A reply can be handled after the watcher has vanished; an acceptance from a watcher that is
    // gone must not count as shown.
    item->set_shown_by_host(!owned_error && !item->m_watcher_owner.empty());
}

void StatusNotifierItem::set_shown_by_host(bool shown) {
    // Only a repeated true is swallowed. A false always goes through, even the first one while the
    // flag is still false, so the owner learns at startup that no host is there.
    if (shown == m_shown_by_host && shown)
        return;
    m_shown_by_host = shown;
    if (m_callbacks.host_changed)
        m_callbacks.host_changed(shown);
}

} // namespace framework::platform::gtk

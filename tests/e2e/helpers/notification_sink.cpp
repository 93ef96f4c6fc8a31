// The desktop's notification service for end-to-end tests: owns
// org.freedesktop.Notifications on the session bus it is started on and prints every
// notification it is handed as one JSON line {"app", "title", "body"} on stdout, so a test
// can read what a user would have seen. Prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks each incoming call against this XML before handle_call runs, so a wrong signature
// never reaches it. The eight "in" arguments of Notify fix the child indexes read there: 0, 3 and
// 4 are all of type "s". Reply types must match the "out" arguments too.
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Quotes and escapes a non-null, null-terminated string. Control characters are escaped so that
// one notification stays on one line. Bytes from 0x80 up pass through, which keeps UTF-8 text
// intact; as signed chars they would be negative and fall into the "< 0x20" branch.
std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Starts at 1 because the notification protocol does not allow 0 as an id.
guint32 next_id = 1;

// Each branch must answer the invocation exactly once: the caller waits for the reply, and
// returning a value also gives up the invocation.
void handle_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name = method;
    if (name == "Notify") {
        const char* app = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        // "&s" borrows the text from parameters, so these pointers are not freed and must not
        // outlive it.
        g_variant_get_child(parameters, 0, "&s", &app);
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        std::printf("{\"app\":%s,\"title\":%s,\"body\":%s}\n", json_string(app).c_str(),
                    json_string(summary).c_str(), json_string(body).c_str());
        // Output to a pipe is buffered, so the line would otherwise stay here. Flushing before the
        // reply means the line is already out when the sender's call returns.
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
    } else if (name == "GetCapabilities") {
        const char* capabilities[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "lumvo-notification-sink", "lumvo", "1", "1.2"));
    } else {
        // CloseNotification ends here; null sends an empty reply, which suits a method without
        // "out" arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

const GDBusInterfaceVTable vtable = {handle_call, nullptr, nullptr, {}};

// Handed to the bus callbacks as user data. It lives on main's stack, which works because main
// stays in the loop while they run.
struct Sink {
    GDBusNodeInfo* node;
    GMainLoop* loop;
};

} // namespace

int main() {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (!node) {
        std::fprintf(stderr, "notification_sink: %s\n", error->message);
        return 1;
    }
    Sink sink{node, g_main_loop_new(nullptr, FALSE)};
    // Nothing happens until the loop runs. The first callback registers the object before the name
    // is requested, so a client that sees the name also finds the object.
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection* connection, const char*, gpointer data) {
            auto* owner = static_cast<Sink*>(data);
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              owner->node->interfaces[0], &vtable, nullptr, nullptr,
                                              nullptr);
        },
        [](GDBusConnection*, const char*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const char* name, gpointer data) {
            // Also reached when the bus connection fails or the name is refused.
            std::fprintf(stderr, "notification_sink: lost %s\n", name);
            g_main_loop_quit(static_cast<Sink*>(data)->loop);
        },
        &sink, nullptr);
    g_main_loop_run(sink.loop);
    // The loop quits only when the name is lost, so getting here is a failure.
    return 1;
}

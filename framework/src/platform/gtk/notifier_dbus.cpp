#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <gio/gio.h>
#include <memory>
#include <string>

namespace framework::platform::gtk {

namespace {

// D-Bus strings must be UTF-8; anything else would be refused by GVariant outright.
std::string valid_utf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    GCharPtr repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(repaired.get());
}

class DbusNotifier final : public Notifier {
  public:
    explicit DbusNotifier(std::string app_name) : m_app_name(std::move(app_name)) {}

    // The call is sent without waiting for the notification server: whether it shows
    // the notification (or exists at all) is not the caller's concern, so no error of
    // the display reaches it.
    Result<void> show(const std::string& title, const std::string& body) override {
        // GLib keeps one shared session connection; later calls get it back at once.
        auto bus = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) {
            return ok();
        }
        const std::string summary = valid_utf8(title);
        const std::string text = valid_utf8(body);
        GVariant* parameters =
            g_variant_new("(susss@as@a{sv}i)", m_app_name.c_str(), 0u, "", summary.c_str(),
                          text.c_str(), g_variant_new_strv(nullptr, 0),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1);
        g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications",
                               "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "Notify", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
        return ok();
    }

  private:
    std::string m_app_name;
};

} // namespace

std::shared_ptr<Notifier> make_notifier(std::string app_name) {
    return std::make_shared<DbusNotifier>(valid_utf8(app_name));
}

} // namespace framework::platform::gtk

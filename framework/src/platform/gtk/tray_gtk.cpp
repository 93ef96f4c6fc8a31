/*
 * Shows one tray icon through two channels that share one menu. GtkTray::create_icon finds the
 * session bus and builds a GtkTrayIcon, which makes the menu, then an XEmbed icon, then a D-Bus
 * item if there is a bus. Input from either channel becomes a TrayIconEvent in emit, while menu
 * choices reach the application through the menu's own callback. The D-Bus item reports whether a
 * host shows it, and the XEmbed icon is visible only while none does.
 */
#include "platform/gtk/tray_gtk.hpp"

#include "platform/gtk/tray_icon_image.hpp"
#include "platform/gtk/tray_menu.hpp"
#include "platform/gtk/tray_status_notifier.hpp"
#include "platform/gtk/tray_xembed.hpp"

#include <gtk/gtk.h>
#include <string>
#include <unistd.h>

namespace framework::platform::gtk {
namespace {

// StatusNotifierItem hosts report only the point of the click, not where the icon is;
// the icon is taken to be a panel icon of this many logical pixels centred on the point.
constexpr int status_icon_size = 24;

// X11 has one integer scale factor for the whole screen.
int screen_scale_factor() {
    // Without a root window the scale falls back to 1.
    GdkWindow* root = gdk_get_default_root_window();
    return root ? gdk_window_get_scale_factor(root) : 1;
}

// At scale 2 a click at (300, 10) gives a 48 pixel square whose corner is (276, -14), so
// coordinates can be negative near a screen edge.
ScreenRect icon_rect_around(int x, int y) {
    const int size = status_icon_size * screen_scale_factor();
    return {PhysicalPosition{x - size / 2, y - size / 2},
            PhysicalSize{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size)}};
}

// The callbacks made in build capture this, so the object must stay at one address; create_icon
// puts it on the heap before calling build.
class GtkTrayIcon final : public TrayIcon {
  public:
    explicit GtkTrayIcon(TrayIconOptions options) : m_options(std::move(options)) {}

    // Separate from the constructor because each step can fail. An error leaves the object half
    // built, and the caller then drops it. A null bus is allowed.
    Result<void> build(GDBusConnection* bus, const std::string& bus_name) {
        FRAMEWORK_TRY(menu, TrayMenu::create(m_options.menu, [this](const MenuEvent& event) {
                          if (m_options.on_menu_event)
                              m_options.on_menu_event(event);
                      }));
        m_menu = std::move(menu);

        FRAMEWORK_TRY(pixbuf, pixbuf_from_rgba(m_options.icon));

        // The callbacks look up m_xembed when they run, since it is still null while this
        // constructor call is being evaluated.
        m_xembed = std::make_unique<XEmbedStatusIcon>(
            pixbuf.get(),
            XEmbedStatusIcon::Callbacks{
                [this](TrayIconEventKind kind, MouseButton button, MouseButtonState state,
                       ScreenRect rect) {
                    // The application hears of the click before the menu opens. Only the release
                    // of the left button opens it; other states are just reported.
                    emit(kind, button, state, rect);
                    if (m_options.menu_on_left_click && kind == TrayIconEventKind::Click &&
                        button == MouseButton::Left && state == MouseButtonState::Released)
                        m_menu->popup_for_status_icon(m_xembed->widget(), GDK_BUTTON_PRIMARY,
                                                      gtk_get_current_event_time());
                },
                [this](guint button, guint32 time) {
                    m_menu->popup_for_status_icon(m_xembed->widget(), button, time);
                }});

        if (!bus) {
            // Without a session bus only the XEmbed tray can show the icon.
            m_xembed->set_visible(true);
            return ok();
        }
        // The object path is the one the menu's D-Bus server uses, which is how a panel finds the
        // menu.
        StatusNotifierItem::Description description{
            bus_name, m_options.id, status_notifier_pixmaps(pixbuf.get()),
            m_options.menu_on_left_click, TrayMenu::object_path};
        // Hosts send single activations without press and release, so each one is reported as a
        // release.
        StatusNotifierItem::Callbacks callbacks{
            [this](int x, int y) {
                emit(TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Released,
                     icon_rect_around(x, y));
            },
            [this](int x, int y) {
                emit(TrayIconEventKind::Click, MouseButton::Middle, MouseButtonState::Released,
                     icon_rect_around(x, y));
            },
            [this](int x, int y) {
                emit(TrayIconEventKind::Click, MouseButton::Right, MouseButtonState::Released,
                     icon_rect_around(x, y));
                // Button 0 tells GTK that no pressed button opened the menu. Outside an event the
                // time is GDK_CURRENT_TIME.
                m_menu->popup_at(x, y, 0, gtk_get_current_event_time());
            },
            [this](bool shown_by_host) { m_xembed->set_visible(!shown_by_host); }};
        // Comes last because its callbacks use both the menu and the XEmbed icon.
        FRAMEWORK_TRY(
            item, StatusNotifierItem::create(bus, std::move(description), std::move(callbacks)));
        m_status_notifier = std::move(item);
        return ok();
    }

    const std::string& id() const override { return m_options.id; }

  private:
    // The handler is optional; without one the event is dropped.
    void emit(TrayIconEventKind kind, MouseButton button, MouseButtonState state,
              ScreenRect rect) const {
        if (m_options.on_icon_event)
            m_options.on_icon_event(TrayIconEvent{kind, m_options.id, button, state, rect});
    }

    // Destroyed in reverse order: the D-Bus item first, since its callbacks use the others.
    TrayIconOptions m_options;
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<XEmbedStatusIcon> m_xembed;
    std::unique_ptr<StatusNotifierItem> m_status_notifier;
};

class GtkTray final : public Tray {
  public:
    Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) override {
        return decode_png_to_rgba(png);
    }

    Result<std::unique_ptr<TrayIcon>> create_icon(TrayIconOptions options) override {
        GError* error = nullptr;
        // A missing bus is logged and not treated as an error, as the icon can still use XEmbed.
        auto bus =
            GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!bus) {
            g_warning("no session bus for the tray icon: %s", error ? error->message : "");
            g_clear_error(&error);
        }
        // The first icon of process 4242 gets the name org.kde.StatusNotifierItem-4242-1. The
        // count goes up even if build then fails.
        const std::string bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) +
                                     "-" + std::to_string(++m_icons_created);
        auto icon = std::make_unique<GtkTrayIcon>(std::move(options));
        FRAMEWORK_TRY_VOID(icon->build(bus.get(), bus_name));
        return std::unique_ptr<TrayIcon>(std::move(icon));
    }

  private:
    int m_icons_created = 0;
};

} // namespace

std::unique_ptr<Tray> make_tray() {
    return std::make_unique<GtkTray>();
}

} // namespace framework::platform::gtk

namespace framework::platform {

std::unique_ptr<Tray> make_desktop_tray() {
    return gtk::make_tray();
}

} // namespace framework::platform

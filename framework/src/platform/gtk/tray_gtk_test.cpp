// The GTK tray against a real session bus and X display (run under tests/with-session.sh):
// what a StatusNotifierItem host sees over D-Bus, and what the application's handlers get.

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/tray_gtk.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace framework::platform::gtk {
namespace {

// Four different values, so that any two swapped channels show up in a comparison.
constexpr guint8 red = 200, green = 30, blue = 100, alpha = 255;

// Fills the image with one colour in R, G, B, A order; 4 by 4 pixels give 64 bytes.
RgbaImage solid_image(std::uint32_t width, std::uint32_t height) {
    RgbaImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {red, green, blue, alpha});
    return image;
}

// Keeps the main loop turning until the condition holds. The condition is tested before the clock,
// so one that already holds succeeds at once, whatever the timeout.
template <typename Done> bool run_until(Done done, int timeout_ms = 5000) {
    // The monotonic clock counts microseconds: 5000 ms become 5,000,000.
    const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > deadline)
            return false;
        // Must not block, or a quiet loop would never get back to the deadline check. The short
        // sleep keeps the wait from spinning.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Plays both sides in one thread: m_tray and m_icon are the application, m_panel is the desktop
// panel. A call from the panel to the item therefore has to be asynchronous, with the loop running
// until the answer is in.
class GtkTrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // gtk_init_check returns false without a display, where gtk_init would end the whole test
        // program.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
        GError* error = nullptr;
        // g_bus_get_sync would hand back the shared connection that the tray itself uses, so the
        // address is looked up to open a separate one.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        ASSERT_NE(address, nullptr) << "needs a session bus";
        // A connection of its own plays the panel, so calls really cross the bus.
        m_panel = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        g_free(address);
        // The message is only evaluated when the assertion fails, which is when error has been
        // set.
        ASSERT_TRUE(m_panel) << error->message;
    }

    void TearDown() override {
        // The icon goes first, while the event vectors its handlers append to still exist.
        m_icon.reset();
        // The condition never holds, so the loop runs for the full 50 ms. The next test's icon
        // asks for the same bus name when it runs in this process.
        run_until([] { return false; }, 50); // let the bus see the name go
    }

    // Creates the icon with two items and a separator, and records what its handlers receive. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void create_icon(bool menu_on_left_click = false) {
        TrayIconOptions options;
        options.id = "main-tray";
        options.icon = solid_image(4, 4);
        options.menu = {MenuEntry::item("settings", "Settings..."), MenuEntry::separator(),
                        MenuEntry::item("quit", "Quit")};
        options.menu_on_left_click = menu_on_left_click;
        options.on_icon_event = [this](const TrayIconEvent& event) {
            m_icon_events.push_back(event);
        };
        options.on_menu_event = [this](const MenuEvent& event) {
            m_menu_events.push_back(event.id);
        };
        auto icon = m_tray->create_icon(std::move(options));
        ASSERT_TRUE(icon.has_value()) << icon.error().message;
        m_icon = std::move(icon.value());
        // The name is taken asynchronously, and calls addressed to it would fail before then.
        ASSERT_TRUE(run_until([this] { return name_has_owner(); })) << "item never took its name";
    }

    // The suffix is 1 because each test has a new tray and its first icon gets that number.
    std::string item_name() const {
        return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    }

    // Calls the item from the panel's connection while the UI loop keeps running, as the
    // item answers from that loop. Returns the reply, or the error text.
    std::variant<GVariantPtr, std::string> try_call(const std::string& path, const char* interface,
                                                    const char* method, GVariant* parameters) {
        // Lives on this stack frame; the completion callback fills it in from within run_until
        // below.
        struct Pending {
            bool done = false;
            GVariant* reply = nullptr;
            GError* error = nullptr;
        } pending;
        // Consumes the floating parameters, so neither this function nor its callers free them.
        g_dbus_connection_call(
            m_panel.get(), item_name().c_str(), path.c_str(), interface, method, parameters,
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                // Returns either a reply or null with the error set, so one of the two fields is
                // filled.
                p->reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &p->error);
                p->done = true;
            },
            &pending);
        if (!run_until([&] { return pending.done; }))
            return std::string("no answer");
        // Takes ownership, so the error is freed after its text has been copied.
        GErrorPtr error(pending.error);
        if (error)
            return std::string(error->message);
        return GVariantPtr(pending.reply);
    }

    // For calls that are expected to succeed: an error is recorded as a test failure and an empty
    // pointer comes back, which callers must check before using the reply.
    GVariantPtr call(const std::string& path, const char* interface, const char* method,
                     GVariant* parameters) {
        auto outcome = try_call(path, interface, method, parameters);
        if (auto* error = std::get_if<std::string>(&outcome)) {
            ADD_FAILURE() << method << ": " << *error;
            return {};
        }
        return std::move(std::get<GVariantPtr>(outcome));
    }

    // Reads a property through the standard Properties interface. The reply wraps the value in a
    // variant inside a tuple; for Id it is (<'main-tray'>,) and the result is the bare string
    // 'main-tray'.
    GVariantPtr item_property(const char* name) {
        auto reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply)
            return {};
        GVariant* value = nullptr;
        // Yields a new reference to the inner value, so it outlives the reply and is owned by the
        // returned pointer.
        g_variant_get(reply.get(), "(v)", &value);
        return GVariantPtr(value);
    }

    // The menu goes on the bus a moment after the item's name does, as it would for a
    // panel that asks early; wait until the object answers.
    bool menu_exported() {
        // Each attempt builds new parameters, since a call uses them up. Which value comes back
        // does not matter; any reply shows that the object is there.
        return run_until([this] {
            return std::holds_alternative<GVariantPtr>(
                try_call("/MenuBar", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "com.canonical.dbusmenu", "Version")));
        });
    }

    // A blocking call works here because the bus daemon answers it, not this process's own loop.
    // No reply counts as not owned.
    bool name_has_owner() {
        GVariantPtr reply(g_dbus_connection_call_sync(
            m_panel.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", item_name().c_str()), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    // The panel's private connection, separate from the one the tray opens.
    GObjectPtr<GDBusConnection> m_panel;
    // The fixture is constructed anew for each test, so the tray's icon count starts over as well.
    std::unique_ptr<Tray> m_tray = make_tray();
    std::unique_ptr<TrayIcon> m_icon;
    std::vector<TrayIconEvent> m_icon_events;
    std::vector<std::string> m_menu_events;
};

// The icon is created with menu_on_left_click off, so the item must not present itself as a mere
// menu.
TEST_F(GtkTrayTest, ItemDescribesItselfToThePanel) {
    create_icon();
    auto id = item_property("Id");
    ASSERT_TRUE(id);
    // The string belongs to the variant. In the lines below the temporary pointer lives until the
    // comparison is done, which keeps the string valid.
    EXPECT_STREQ(g_variant_get_string(id.get(), nullptr), "main-tray");
    EXPECT_STREQ(g_variant_get_string(item_property("Status").get(), nullptr), "Active");
    EXPECT_STREQ(g_variant_get_string(item_property("Title").get(), nullptr), "");
    EXPECT_FALSE(g_variant_get_boolean(item_property("ItemIsMenu").get()));
    EXPECT_STREQ(g_variant_get_string(item_property("Menu").get(), nullptr), "/MenuBar");
}

// The source is a single colour, so scaling must leave it unchanged at every size.
TEST_F(GtkTrayTest, IconPixmapsCarryTheImageColoursAsArgbInNetworkOrder) {
    create_icon();
    auto pixmaps = item_property("IconPixmap");
    ASSERT_TRUE(pixmaps);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(g_variant_n_children(pixmaps.get()), 0u);
    std::vector<int> sizes;
    GVariantIter iter;
    g_variant_iter_init(&iter, pixmaps.get());
    gint32 width = 0, height = 0;
    GVariant* data = nullptr;
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &data)) {
        // The @ay part of the format hands over a new reference on each round, which is owned
        // here.
        GVariantPtr bytes(data);
        sizes.push_back(width);
        gsize length = 0;
        const auto* argb =
            static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
        // Four bytes per pixel without row padding: a 22 by 22 icon takes 1936 bytes.
        ASSERT_EQ(length, static_cast<gsize>(width) * height * 4);
        // For 22 by 22 this is (11 * 22 + 11) * 4 = 1012, the offset of the alpha byte.
        const gsize centre = (static_cast<gsize>(height / 2) * width + width / 2) * 4;
        EXPECT_EQ(argb[centre], alpha);
        EXPECT_EQ(argb[centre + 1], red);
        EXPECT_EQ(argb[centre + 2], green);
        EXPECT_EQ(argb[centre + 3], blue);
    }
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 22), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 24), sizes.end());
}

// Activate and SecondaryActivate become a left and a middle click; the scroll is answered but
// gives no event, hence two events from three calls.
TEST_F(GtkTrayTest, ActivationsBecomeClicksAroundThePoint) {
    create_icon();
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
         g_variant_new("(ii)", 300, 10));
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
         g_variant_new("(ii)", 40, 50));
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
         g_variant_new("(is)", 1, "vertical"));

    ASSERT_EQ(m_icon_events.size(), 2u);
    const auto& left = m_icon_events[0];
    EXPECT_EQ(left.icon_id, "main-tray");
    EXPECT_EQ(left.kind, TrayIconEventKind::Click);
    EXPECT_EQ(left.button, MouseButton::Left);
    EXPECT_EQ(left.button_state, MouseButtonState::Released);
    // The rectangle has to be in physical units; std::get throws if it holds another kind.
    const auto& position = std::get<PhysicalPosition>(left.icon_rect.position);
    const auto& size = std::get<PhysicalSize>(left.icon_rect.size);
    // These numbers assume a screen scale factor of 1. The point (300, 10) is then the centre of a
    // 24 pixel square with its corner at (288, -2).
    EXPECT_EQ(size.width, 24u);
    EXPECT_EQ(size.height, 24u);
    EXPECT_EQ(position.x, 300 - 12);
    EXPECT_EQ(position.y, 10 - 12);
    EXPECT_EQ(m_icon_events[1].button, MouseButton::Middle);
    // Activating the icon must not choose a menu entry.
    EXPECT_TRUE(m_menu_events.empty());
}

// Reads the layout as a panel would, then clicks entries by the ids found there.
TEST_F(GtkTrayTest, MenuIsExportedInOrderAndItsItemsReachTheHandler) {
    create_icon();
    ASSERT_TRUE(menu_exported());
    // Asks for the root, item 0, with all levels below it (-1); an empty list of names asks for
    // all properties.
    auto layout = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(layout);
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(layout.get(), "(u@(ia{sv}av))", &revision, &root);
    GVariantPtr owned_root(root);
    // A layout node is a tuple of id, properties and children, so index 2 holds the children.
    GVariantPtr children(g_variant_get_child_value(root, 2));

    struct Entry {
        int id;
        std::string label;
        std::string type;
        bool enabled;
    };
    std::vector<Entry> entries;
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        // Each child arrives boxed in a variant and has to be unwrapped before its tuple can be
        // read.
        GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
        GVariantPtr child(g_variant_get_variant(boxed.get()));
        gint32 id = 0;
        GVariant* properties = nullptr;
        g_variant_get_child(child.get(), 0, "i", &id);
        properties = g_variant_get_child_value(child.get(), 1);
        GVariantPtr owned_properties(properties);
        // The defaults matter because a property may be missing from the layout, and a failed
        // lookup leaves its variable untouched.
        const gchar* label = "";
        const gchar* type = "standard";
        gboolean enabled = TRUE;
        // The &s format borrows the text from the properties; the Entry makes its own copy below.
        g_variant_lookup(properties, "label", "&s", &label);
        g_variant_lookup(properties, "type", "&s", &type);
        g_variant_lookup(properties, "enabled", "b", &enabled);
        entries.push_back({id, label, type, enabled != FALSE});
    }
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Settings...");
    EXPECT_EQ(entries[0].type, "standard");
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(entries[1].type, "separator");
    EXPECT_EQ(entries[2].label, "Quit");
    EXPECT_TRUE(entries[2].enabled);

    // Clicks the last entry before the first, so the order of the recorded ids shows that each
    // click reached its own item.
    for (const int index : {2, 0}) {
        call("/MenuBar", "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", entries[index].id, "clicked", g_variant_new_int32(0), 0u));
    }
    // A choice may reach the handler after the Event call has been answered, so the test waits for
    // both.
    ASSERT_TRUE(run_until([this] { return m_menu_events.size() == 2; }));
    EXPECT_EQ(m_menu_events, (std::vector<std::string>{"quit", "settings"}));
    EXPECT_TRUE(m_icon_events.empty());
}

// Starts the test watcher and collects what it prints.
class TestWatcher {
  public:
    // An EXPECT is used because the ASSERT macros return from their function, which a constructor
    // does not allow. If the start fails, m_stdout stays empty and no read begins.
    TestWatcher() {
        GError* error = nullptr;
        m_process = GObjectPtr<GSubprocess>::adopt(
            g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, TEST_WATCHER_PATH, nullptr));
        EXPECT_TRUE(m_process) << (error ? error->message : "");
        g_clear_error(&error);
        if (m_process)
            m_stdout = GObjectPtr<GDataInputStream>::adopt(
                g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process.get())));
        read_next_line();
    }
    // Ends the process and waits for it, then drains the pending read, whose callback holds a raw
    // pointer to this object.
    ~TestWatcher() {
        if (m_process) {
            g_subprocess_force_exit(m_process.get());
            g_subprocess_wait(m_process.get(), nullptr, nullptr);
        }
        // Cleared before the loop turns again, so a line that still arrives does not start another
        // read.
        m_alive = false;
        // A read still in flight finishes with an error once the pipe closes.
        run_until([this] { return !m_reading; }, 2000);
    }

    // Lines are kept, so one printed before this call counts too.
    bool saw(const std::string& line) {
        return run_until(
            [&] { return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end(); });
    }

  private:
    // One read is in flight at a time, and its callback starts the next.
    void read_next_line() {
        if (!m_stdout)
            return;
        m_reading = true;
        g_data_input_stream_read_line_async(
            m_stdout.get(), G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<TestWatcher*>(data);
                self->m_reading = false;
                gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                   result, nullptr, nullptr);
                // Null means the end of the output or an error; either one ends the chain of
                // reads.
                if (!line)
                    return;
                self->m_lines.emplace_back(line);
                g_free(line);
                if (self->m_alive)
                    self->read_next_line();
            },
            this);
    }

    GObjectPtr<GSubprocess> m_process;
    GObjectPtr<GDataInputStream> m_stdout;
    std::vector<std::string> m_lines;
    // True while a callback that points to this object is still due.
    bool m_reading = false;
    bool m_alive = true;
};

// The item has to notice watchers that come and go while it is running.
TEST_F(GtkTrayTest, RegistersWithEveryWatcherThatAppears) {
    create_icon();
    // No watcher at first; one that starts later, and another after it went away, each
    // get the item registered.
    for (int round = 0; round < 2; ++round) {
        // Destroyed at the end of each round, so the first watcher is gone before the second one
        // starts.
        TestWatcher watcher;
        EXPECT_TRUE(watcher.saw("registered " + item_name())) << "round " << round;
    }
}

TEST_F(GtkTrayTest, DecodesPngIntoStraightRgba) {
    auto image = solid_image(3, 2);
    // Byte 3 is the alpha of the first pixel.
    image.pixels[3] = 128; // one half-transparent pixel
    // The pixbuf borrows the pixels without copying them, so image must outlive it. The row stride
    // is 3 pixels * 4 bytes = 12.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 3, 2, 12, nullptr, nullptr));
    gchar* buffer = nullptr;
    gsize length = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", nullptr, nullptr));
    const std::vector<std::uint8_t> png(buffer, buffer + length);
    g_free(buffer);

    auto decoded = m_tray->decode_png(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded.value().width, 3u);
    EXPECT_EQ(decoded.value().height, 2u);
    // Straight alpha keeps the first pixel at red 200 with alpha 128; premultiplied, its red would
    // be about 100.
    EXPECT_EQ(decoded.value().pixels, image.pixels);

    // Half a file has a valid PNG start but must still be refused.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    EXPECT_FALSE(m_tray->decode_png(truncated).has_value());
    const std::vector<std::uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(m_tray->decode_png(not_png).has_value());
}

// The size check in pixbuf_from_rgba has to reach the caller of create_icon as an error.
TEST_F(GtkTrayTest, IconWithMismatchedPixelsIsRefused) {
    TrayIconOptions options;
    options.id = "main-tray";
    options.icon = solid_image(4, 4);
    // Leaves 63 bytes where 4 by 4 pixels need 64.
    options.icon.pixels.pop_back();
    auto icon = m_tray->create_icon(std::move(options));
    ASSERT_FALSE(icon.has_value());
    EXPECT_EQ(icon.error().message, "icon pixels do not match its size");
}

} // namespace
} // namespace framework::platform::gtk

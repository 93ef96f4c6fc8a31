/*
 * Runs the GTK side of the platform layer: display start-up, the shared WebKit context, monitor
 * and pointer queries, and the main loop. start() must come before create_window(), because it
 * fills the shared state that windows read through a reference: host, options, icon and web
 * context. run() then blocks in the GTK loop until quit() stores an exit code and posts the end of
 * the loop. The expiry timer, the scheme handler and the windows all point into that one shared
 * state, so the back end has to outlive them.
 */
#include "platform/gtk/gtk_backend.hpp"

#include "framework/paths.hpp"
#include "platform/gtk/bytes_delivery.hpp"
#include "platform/gtk/gtk_shared.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/uri_scheme.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace framework::platform::gtk {

namespace {

constexpr const char* label_key = "framework-window-label";

// Returns an empty pointer when either side is zero or the buffer is not exactly four bytes a
// pixel; a 32 by 32 icon needs 4096 bytes. The cast comes first so that the product is computed in
// size_t.
GObjectPtr<GdkPixbuf> icon_pixbuf(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return {};
    }
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to that copy, so
    // neither the image nor this owner has to live on after the return.
    GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

// GDK gives monitor rectangles in logical pixels, so both are multiplied by the scale: at scale 2,
// a 1920 by 1080 monitor at x 1920 becomes 3840 by 2160 at x 3840.
Monitor monitor_of(GdkMonitor* monitor) {
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    auto physical = [scale](const GdkRectangle& r) {
        return PhysicalRect{{r.x * scale, r.y * scale},
                            {static_cast<std::uint32_t>(r.width * scale),
                             static_cast<std::uint32_t>(r.height * scale)}};
    };
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{model != nullptr ? model : "", physical(geometry), physical(work),
                   static_cast<double>(scale)};
}

class GtkBackend final : public Backend {
  public:
    ~GtkBackend() override {
        // The timer's callback holds a pointer to the staging inside m_shared, so it has to stop
        // before the members are destroyed. The id is still 0 if start() failed before adding the
        // timer.
        if (m_expiry_source != 0) {
            g_source_remove(m_expiry_source);
        }
    }

    Result<void> start(int argc, char** argv, BackendHost& host,
                       const BackendOptions& options) override {
        m_shared.host = &host;
        m_shared.options = options;
        // Window placement needs absolute positions, which only X11 gives.
        gdk_set_allowed_backends("x11");
        // This opens the display, so the choice of allowed back ends above only counts if it is
        // made first.
        if (!gtk_init_check(&argc, &argv)) {
            return make_error("cannot open the X11 display (is DISPLAY set?)");
        }
        m_shared.default_icon = icon_pixbuf(options.default_window_icon);
        // Uploads a page abandoned free their bytes even when no further upload comes.
        m_expiry_source = g_timeout_add_seconds(
            30,
            [](gpointer staging) -> gboolean {
                static_cast<BodyStaging*>(staging)->drop_expired();
                return G_SOURCE_CONTINUE;
            },
            &m_shared.staging);
        // Needs the options stored above: the identifier picks the directories, and the URL scheme
        // and automation flag set up the context.
        if (auto context = make_context(); !context.has_value()) {
            return context;
        }
        return ok();
    }

    Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config,
                                                        WindowObserver& observer) override {
        return create_gtk_window(m_shared, config, observer);
    }

    Result<std::vector<Monitor>> monitors() override {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) {
            return make_error("no display");
        }
        std::vector<Monitor> list;
        int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            list.push_back(monitor_of(gdk_display_get_monitor(display, i)));
        }
        return list;
    }

    // Not every display names a primary monitor; the first one listed then stands in for it. With
    // no monitors at all the result is an empty optional, not an error.
    Result<std::optional<Monitor>> primary_monitor() override {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) {
            return make_error("no display");
        }
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
            primary = gdk_display_get_monitor(display, 0);
        }
        if (primary == nullptr) {
            return std::optional<Monitor>();
        }
        return std::optional<Monitor>(monitor_of(primary));
    }

    Result<PhysicalPosition> cursor_position() override {
        // Display, seat and pointer can each be missing, and a null at one step carries through to
        // the single check below.
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) {
            return make_error("no pointer device");
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return PhysicalPosition{x, y};
    }

    // on_ready is posted before gtk_main blocks, so that the loop can run it. The exit code is
    // read only once the loop has ended.
    int run(std::function<void()> on_ready) override {
        post_to_main_loop(std::move(on_ready));
        gtk_main();
        return m_exit_code.load();
    }

    void quit(int code) override {
        // Stored before the quit is posted, so run() finds the code when the loop returns. The
        // value is atomic, which lets another thread store it.
        m_exit_code.store(code);
        post_to_main_loop([] { gtk_main_quit(); });
    }

    void post_to_ui(std::function<void()> task) override { post_to_main_loop(std::move(task)); }

  private:
    Result<void> make_context() {
        auto data = resolve_base_directory(BaseDirectory::AppData, m_shared.options.identifier);
        auto cache = resolve_base_directory(BaseDirectory::AppCache, m_shared.options.identifier);
        GObjectPtr<WebKitWebsiteDataManager> manager;
        // Both directories are needed for a persistent profile. If either cannot be resolved, the
        // ephemeral manager is used and website data is not written to disk.
        if (data.has_value() && cache.has_value()) {
            auto data_dir = (data.value() / "webview").string();
            auto cache_dir = (cache.value() / "webview").string();
            manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
                g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                             data_dir.c_str(), "base-cache-directory", cache_dir.c_str(),
                             nullptr)));
        } else {
            manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
                webkit_website_data_manager_new_ephemeral());
        }
        m_shared.context = GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
        WebKitWebContext* context = m_shared.context.get();
        // WebKit reads the extension directory when it starts a web process, so it is set before a
        // view loads anything. The flag is raised only when a directory was found.
        if (auto extensions = bytes_extension_directory()) {
            webkit_web_context_set_web_extensions_directory(context, extensions->c_str());
            m_shared.bytes_extension = true;
        }

        const std::string& scheme = m_shared.options.url_scheme;
        // The handler captures nothing, as a C callback requires, and gets the shared state as its
        // data pointer. No destroy function is given because m_shared belongs to this object.
        webkit_web_context_register_uri_scheme(
            context, scheme.c_str(),
            [](WebKitURISchemeRequest* request, gpointer shared) {
                handle_scheme_request(request, *static_cast<GtkShared*>(shared));
            },
            &m_shared, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // Marked secure so that WebKit does not count the scheme's resources as mixed content, and
        // CORS-enabled so that cross-origin requests can reach it.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

        if (m_shared.options.automation) {
            webkit_web_context_set_automation_allowed(context, TRUE);
            g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                             this);
        }
        return ok();
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      GtkBackend* self) {
        // The session takes its own reference to the info, so the one made here is released again.
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->m_shared.options.app_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
    }

    // The driver asks for a browsing context when its session starts; it gets the first
    // window's webview, and every other window is reachable through its window handles.
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, GtkBackend* self) {
        return self->m_shared.first_view.get();
    }

    // Windows keep a reference to this member, and callbacks keep its address, so it must not move
    // or be replaced while they exist.
    GtkShared m_shared;
    guint m_expiry_source = 0;
    std::atomic<int> m_exit_code{0};
};

} // namespace

// Gives an empty string for a view that has no label.
std::string label_of(WebKitWebView* view) {
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), label_key));
    return label != nullptr ? label : "";
}

void set_label(WebKitWebView* view, const std::string& label) {
    // The view owns the duplicated string; g_free releases it when the label is replaced or the
    // view is finalized.
    g_object_set_data_full(G_OBJECT(view), label_key, g_strdup(label.c_str()), g_free);
}

} // namespace framework::platform::gtk

namespace framework::platform {

// Only constructs the object; the display is not touched until start() is called.
std::unique_ptr<Backend> make_gtk_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

} // namespace framework::platform

/*
 * Implements a native window as a GTK toplevel that holds one WebKit view. create_gtk_window()
 * constructs the object and runs build(), which has to come first because the other methods use
 * the widget pointers unchecked. GTK and WebKit signals arrive in static handlers that get the
 * object as their data and pass the event to the observer or the host. A close is first put to the
 * observer, while destroy() skips that question; either way on_destroy() then marks the widgets as
 * gone. Positions and sizes are physical pixels at the interface and logical pixels in GTK, so
 * they are converted by the window's scale factor.
 */
#include "platform/gtk/gtk_window.hpp"

#include "platform/gtk/file_drop_gtk.hpp"

#include <cmath>
#include <gdk/gdkx.h>
#include <optional>
#include <utility>

namespace framework::platform::gtk {

namespace {

std::string page_url(const GtkShared& shared, const std::string& url) {
    if (url.find("://") != std::string::npos) {
        return url;
    }
    std::string full = shared.options.url_scheme + "://localhost";
    if (url.empty() || url.front() != '/') {
        full += '/';
    }
    return full + url;
}

// Keeps references to the shared state and the observer, so both must outlive it, but holds its
// own copy of the configuration.
class GtkNativeWindow final : public NativeWindow {
  public:
    GtkNativeWindow(GtkShared& shared, const WindowConfig& config, WindowObserver& observer)
        : m_shared(shared), m_config(config), m_observer(observer) {}

    ~GtkNativeWindow() override {
        // After "destroy" GTK has already released the widgets; touch them only before.
        if (m_window != nullptr && !m_destroyed) {
            // The drop target disconnects its handlers from the view, so it has to go while the
            // view still exists.
            m_file_drop.reset();
            // Disconnecting before the destroy keeps on_destroy() from running on a half-destroyed
            // object; the observer therefore gets no on_destroyed() when the owner simply drops
            // the window.
            g_signal_handlers_disconnect_by_data(m_window, this);
            g_signal_handlers_disconnect_by_data(m_view, this);
            gtk_widget_destroy(m_window);
        }
    }

    // Order matters here: the visual is chosen before the window is realized, the handlers are
    // connected before it is shown, and the page is loaded last.
    Result<void> build() {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        auto* window = GTK_WINDOW(m_window);
        gtk_window_set_title(window, m_config.title.c_str());
        gtk_window_set_decorated(window, m_config.decorations);
        gtk_window_set_keep_above(window, m_config.always_on_top);
        gtk_window_set_skip_taskbar_hint(window, m_config.skip_taskbar);
        gtk_window_set_skip_pager_hint(window, m_config.skip_taskbar);
        gtk_window_set_focus_on_map(window, m_config.focus);
        gtk_window_set_deletable(window, m_config.closable);
        if (m_shared.default_icon) {
            gtk_window_set_icon(window, m_shared.default_icon.get());
        }
        // Configured sizes are fractional logical pixels, rounded to the nearest whole one: 800.5
        // becomes 801.
        int width = static_cast<int>(std::lround(m_config.width));
        int height = static_cast<int>(std::lround(m_config.height));
        gtk_window_set_default_size(window, width, height);
        gtk_window_set_resizable(window, m_config.resizable);
        // One minimum may be set without the other; the missing one becomes 0, which adds no limit
        // in that direction. A minimum width of 400 alone gives 400 by 0.
        if (m_config.min_width || m_config.min_height) {
            GdkGeometry hints{};
            hints.min_width = static_cast<int>(std::lround(m_config.min_width.value_or(0)));
            hints.min_height = static_cast<int>(std::lround(m_config.min_height.value_or(0)));
            gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        if (m_config.center) {
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
        if (m_config.transparent) {
            GdkScreen* screen = gtk_widget_get_screen(m_window);
            // An alpha channel needs an RGBA visual, and a screen may have none; the window then
            // keeps its default visual. App-paintable stops GTK from drawing its own background
            // behind the view.
            if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
                gtk_widget_set_visual(m_window, visual);
            }
            gtk_widget_set_app_paintable(m_window, TRUE);
        }

        m_view = make_view();
        // A resizable window's view asks for just one pixel each way, so its request does not
        // limit how far the window can shrink. A fixed window keeps the full size request that
        // make_view() set.
        if (!m_resizable_fixed_size()) {
            gtk_widget_set_size_request(GTK_WIDGET(m_view), 1, 1);
        }
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));

        // Connected before the window is shown or realized below, since on_realize() would
        // otherwise miss the signal.
        g_signal_connect(m_window, "realize", G_CALLBACK(on_realize), this);
        g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
        g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this);
        g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key_press), this);
        g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), this);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        // The callback captures this object; that holds because the target is a member and is
        // reset before the view goes away.
        if (m_config.drag_drop_enabled) {
            m_file_drop = std::make_unique<FileDropTarget>(
                GTK_WIDGET(m_view),
                [this](const DragDropEvent& event) { m_observer.on_drag_drop(event); });
        }

        // Showing a window does not show its children, so the view needs its own call.
        gtk_widget_show(GTK_WIDGET(m_view));
        if (m_config.visible) {
            gtk_widget_show(m_window);
        } else {
            // A window that starts hidden still gets its GdkWindow now, so on_realize() applies
            // the allowed functions and calls that need a GdkWindow find one.
            gtk_widget_realize(m_window);
        }
        // With the handlers in place, the first load already passes through on_decide_policy() and
        // on_load_changed().
        webkit_web_view_load_uri(m_view, page_url(m_shared, m_config.url).c_str());
        return ok();
    }

    Result<void> show() override {
        gtk_widget_show(m_window);
        // A window manager that is still letting go of a window hidden a moment ago can map
        // it again where it was, ignoring the position asked for while it was hidden; now
        // that the window is mapped, the same request is a plain move.
        if (m_position_while_hidden) {
            gtk_window_move(GTK_WINDOW(m_window), m_position_while_hidden->first,
                            m_position_while_hidden->second);
            m_position_while_hidden.reset();
        }
        return ok();
    }
    Result<void> hide() override {
        gtk_widget_hide(m_window);
        return ok();
    }
    Result<void> set_focus() override {
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        // Window managers may refuse to raise a window for a request without a recent timestamp,
        // so the X server is asked for its current time. Before the window is realized there is no
        // GdkWindow to ask with, and GDK_CURRENT_TIME is used.
        guint32 time = (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) ? gdk_x11_get_server_time(gdk)
                                                                  : GDK_CURRENT_TIME;
        gtk_window_present_with_time(GTK_WINDOW(m_window), time);
        return ok();
    }
    // gtk_widget_destroy() emits no "delete-event", so the observer has to be asked here, just as
    // on_delete() asks when the user closes the window. A refusal is not an error: the window
    // stays and the result is still ok.
    Result<void> request_close() override {
        if (m_observer.on_close_requested()) {
            gtk_widget_destroy(m_window);
        }
        return ok();
    }
    // Closes without asking the observer; on_destroy() still runs and reports the end.
    Result<void> destroy() override {
        gtk_widget_destroy(m_window);
        return ok();
    }
    Result<bool> is_visible() const override { return gtk_widget_get_visible(m_window) != 0; }
    Result<bool> is_focused() const override {
        return gtk_window_is_active(GTK_WINDOW(m_window)) != 0;
    }
    Result<bool> is_maximized() const override {
        return gtk_window_is_maximized(GTK_WINDOW(m_window)) != 0;
    }
    // The iconified state lives on the GdkWindow, so a window that has none yet counts as not
    // minimized.
    Result<bool> is_minimized() const override {
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    Result<void> toggle_maximize() override {
        // The same condition makes on_realize() withhold the maximize function, so code and window
        // manager agree. The call then does nothing and reports success.
        if (!m_config.maximizable || !m_config.resizable) {
            return ok();
        }
        if (gtk_window_is_maximized(GTK_WINDOW(m_window))) {
            gtk_window_unmaximize(GTK_WINDOW(m_window));
        } else {
            gtk_window_maximize(GTK_WINDOW(m_window));
        }
        return ok();
    }
    Result<std::string> title() const override {
        const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
        return std::string(title != nullptr ? title : "");
    }
    Result<Theme> theme() const override {
        GtkSettings* settings = gtk_settings_get_default();
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
        // g_object_get() returns a copy of the theme name, which this owner frees.
        GCharPtr owned(name);
        // The search is case-sensitive, hence the two spellings. "Adwaita-dark" gives Dark even
        // when the prefer-dark setting is off; a name with neither spelling leaves the answer to
        // that setting.
        bool dark = prefer_dark || (name != nullptr && g_strrstr(name, "dark") != nullptr) ||
                    (name != nullptr && g_strrstr(name, "Dark") != nullptr);
        return dark ? Theme::Dark : Theme::Light;
    }
    Result<double> scale_factor() const override {
        return static_cast<double>(gtk_widget_get_scale_factor(m_window));
    }
    // A mapped window is measured with the window manager's frame around it; before that GTK's own
    // idea of the position is used. At scale 2 a frame at (100, 50) is reported as (200, 100).
    Result<PhysicalPosition> outer_position() const override {
        int scale = gtk_widget_get_scale_factor(m_window);
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        if (gdk != nullptr && gtk_widget_get_mapped(m_window)) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return PhysicalPosition{frame.x * scale, frame.y * scale};
        }
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
        return PhysicalPosition{x * scale, y * scale};
    }
    // The origin of the GdkWindow is the corner of the content, inside the frame. While the window
    // is unmapped, this gives the same answer as outer_position().
    Result<PhysicalPosition> inner_position() const override {
        int scale = gtk_widget_get_scale_factor(m_window);
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        if (gdk != nullptr && gtk_widget_get_mapped(m_window)) {
            int x = 0;
            int y = 0;
            gdk_window_get_origin(gdk, &x, &y);
            return PhysicalPosition{x * scale, y * scale};
        }
        return outer_position();
    }
    Result<PhysicalSize> outer_size() const override {
        int scale = gtk_widget_get_scale_factor(m_window);
        GdkWindow* gdk = gtk_widget_get_window(m_window);
        if (gdk != nullptr && gtk_widget_get_mapped(m_window)) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                                static_cast<std::uint32_t>(frame.height * scale)};
        }
        // There is no frame to measure while the window is unmapped, so the outer size equals the
        // inner one.
        return inner_size();
    }
    // GTK's size leaves out the window manager's frame; 800 by 600 at scale 2 is reported as 1600
    // by 1200.
    Result<PhysicalSize> inner_size() const override {
        int scale = gtk_widget_get_scale_factor(m_window);
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                            static_cast<std::uint32_t>(height * scale)};
    }
    // Integer division drops the remainder: at scale 2, x 301 moves the window to logical 150.
    // While the window is unmapped the target is also remembered, the latest one winning, for
    // show() to ask again; a move of a mapped window discards it.
    Result<void> set_position(PhysicalPosition position) override {
        int scale = gtk_widget_get_scale_factor(m_window);
        gtk_window_move(GTK_WINDOW(m_window), position.x / scale, position.y / scale);
        if (gtk_widget_get_mapped(m_window))
            m_position_while_hidden.reset();
        else
            m_position_while_hidden.emplace(position.x / scale, position.y / scale);
        return ok();
    }
    void evaluate_script(const std::string& script) override {
        // The length is passed along, so the script need not end at its first null byte. Without a
        // callback the call returns at once and the script's result is dropped.
        webkit_web_view_evaluate_javascript(m_view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    std::string current_url() const override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri != nullptr ? uri : "";
    }

  private:
    // True for a window that is not resizable.
    bool m_resizable_fixed_size() const { return !m_config.resizable; }

    // Makes the view with its bridge script, label and settings. The new view's reference is
    // floating, and the window takes it over when build() adds the view to its container.
    WebKitWebView* make_view() {
        auto manager =
            GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        // The script is made for this window's label. It goes into the top frame only, not into
        // embedded frames, and at document start, so it runs before the page's own scripts.
        auto source = m_shared.host->bridge_script(m_config.label);
        auto* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), script);
        // The content manager keeps its own reference to the script, so the local one is given
        // back.
        webkit_user_script_unref(script);

        // Views related to the first one share its web process, its context and whether
        // automation controls it.
        auto* view = m_shared.first_view
                         ? WEBKIT_WEB_VIEW(g_object_new(
                               WEBKIT_TYPE_WEB_VIEW, "related-view", m_shared.first_view.get(),
                               "user-content-manager", manager.get(), nullptr))
                         : WEBKIT_WEB_VIEW(g_object_new(
                               WEBKIT_TYPE_WEB_VIEW, "web-context", m_shared.context.get(),
                               "user-content-manager", manager.get(), "is-controlled-by-automation",
                               m_shared.options.automation ? TRUE : FALSE, nullptr));
        if (!m_shared.first_view) {
            // An added reference keeps this pointer valid even after the first window is
            // destroyed; later views and the automation session use it.
            m_shared.first_view = GObjectPtr<WebKitWebView>::ref(view);
        }
        set_label(view, m_config.label);

        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        // WebKit paints an opaque background by default, which would cover the transparent window
        // behind it.
        if (m_config.transparent) {
            GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
        // GTK sizes a window that cannot be resized by what its content requests and not by the
        // default size, so the view has to request the configured size itself.
        if (!m_config.resizable) {
            gtk_widget_set_size_request(GTK_WIDGET(view),
                                        static_cast<int>(std::lround(m_config.width)),
                                        static_cast<int>(std::lround(m_config.height)));
        }
        return view;
    }

    static void on_realize(GtkWidget* widget, GtkNativeWindow* self) {
        GdkWindow* gdk = gtk_widget_get_window(widget);
        // When GDK_FUNC_ALL is in the mask, the other bits name the functions to take away, so
        // each flag added below forbids something. A window that is only non-resizable ends up
        // with ALL, RESIZE and MAXIMIZE, and can still be moved, minimized and closed.
        unsigned functions = GDK_FUNC_ALL;
        if (!self->m_config.resizable) {
            functions |= GDK_FUNC_RESIZE;
        }
        if (!self->m_config.maximizable || !self->m_config.resizable) {
            functions |= GDK_FUNC_MAXIMIZE;
        }
        if (!self->m_config.minimizable) {
            functions |= GDK_FUNC_MINIMIZE;
        }
        if (!self->m_config.closable) {
            functions |= GDK_FUNC_CLOSE;
        }
        gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
    }

    // The answer is inverted: when the observer agrees, FALSE lets GTK go on to destroy the
    // window, which leads to on_destroy().
    static gboolean on_delete(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
        // TRUE keeps the window; the observer's handlers and page decided.
        return self->m_observer.on_close_requested() ? FALSE : TRUE;
    }

    // Runs while the view still exists, so the drop target and the handlers can be disconnected
    // from it. The flag is set first because the pointers stay non-null and the destructor must
    // leave them alone. The observer is told last, and the object is not used after that call.
    static void on_destroy(GtkWidget*, GtkNativeWindow* self) {
        self->m_destroyed = true;
        self->m_shared.staging.drop(self->m_config.label);
        self->m_file_drop.reset();
        g_signal_handlers_disconnect_by_data(self->m_window, self);
        g_signal_handlers_disconnect_by_data(self->m_view, self);
        self->m_observer.on_destroyed();
    }

    // The webview binds cut, copy, paste and select all itself but not undo and redo;
    // these come from the application's Edit shortcuts, as a menu bar would give them.
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, GtkNativeWindow* self) {
        // The mask strips lock keys such as Caps Lock from the state, so the exact comparisons
        // below still match while one is on.
        auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        // With Shift held the key arrives as a capital Z; lowering it lets Ctrl+Shift+Z match the
        // redo test.
        guint key = gdk_keyval_to_lower(event->keyval);
        const char* command = nullptr;
        if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) {
            command = WEBKIT_EDITING_COMMAND_UNDO;
        } else if ((modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) ||
                   (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y)) {
            command = WEBKIT_EDITING_COMMAND_REDO;
        }
        if (command == nullptr) {
            return FALSE;
        }
        webkit_web_view_execute_editing_command(self->m_view, command);
        // This handler runs before the window hands the key to the view, so TRUE means that the
        // page does not see the shortcut.
        return TRUE;
    }

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
        self->m_observer.on_focus_changed(true);
        // FALSE lets GTK carry on with its own focus handling; on_focus_out() does the same.
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, GtkNativeWindow* self) {
        self->m_observer.on_focus_changed(false);
        return FALSE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, GtkNativeWindow* self) {
        // Response decisions are left to WebKit; they are also not navigation decisions, so the
        // cast below would not fit them.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        // The host gets the page being left and the target. If it takes the navigation over,
        // WebKit is told to ignore it; otherwise, or without a URI, FALSE leaves WebKit's default
        // in force.
        if (uri != nullptr && self->m_shared.host->intercept_navigation(self->current_url(), uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, GtkNativeWindow* self) {
        // Only the start of a load matters here; the later stages of the same load are ignored.
        if (event == WEBKIT_LOAD_STARTED) {
            // Parts the page sent ahead of a call are of no use to the page that replaces it.
            self->m_shared.staging.drop(self->m_config.label);
            self->m_observer.on_navigation_started();
        }
    }

    GtkShared& m_shared;
    WindowConfig m_config;
    WindowObserver& m_observer;
    GtkWidget* m_window = nullptr; // owned by GTK's toplevel list until destroyed
    // Belongs to the window's container once added, so it goes away together with m_window.
    WebKitWebView* m_view = nullptr;
    // Set by on_destroy(); the two pointers above are not cleared, so this flag alone says that
    // they are dead.
    bool m_destroyed = false;
    std::unique_ptr<FileDropTarget> m_file_drop; // when the configuration enables drag and drop
    std::optional<std::pair<int, int>> m_position_while_hidden; // logical pixels
};

} // namespace

// Hands the window out only after build() has run, so a caller does not get one whose widgets are
// still missing.
Result<std::unique_ptr<NativeWindow>>
create_gtk_window(GtkShared& shared, const WindowConfig& config, WindowObserver& observer) {
    auto window = std::make_unique<GtkNativeWindow>(shared, config, observer);
    FRAMEWORK_TRY_VOID(window->build());
    return std::unique_ptr<NativeWindow>(std::move(window));
}

} // namespace framework::platform::gtk

#include "platform/gtk/file_drop_gtk.hpp"

#include <string>
#include <vector>

namespace framework::platform::gtk {

namespace {

constexpr char uri_list[] = "text/uri-list";

// The local files among the dragged URIs; other URIs (web links) are not files to hand on.
std::vector<std::string> file_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr)
        return paths;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path)
            paths.emplace_back(path.get());
    }
    return paths;
}

} // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, Report report)
    : m_widget(widget), m_report(std::move(report)) {
    const GtkTargetEntry entry{const_cast<gchar*>(uri_list), GTK_TARGET_OTHER_APP, 0};
    m_targets.reset(gtk_target_list_new(&entry, 1));
    g_signal_connect(m_widget, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(m_widget, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(m_widget, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(on_data_received), this);
}

FileDropTarget::~FileDropTarget() {
    cancel_pending_leave();
    g_signal_handlers_disconnect_by_data(m_widget, this);
}

bool FileDropTarget::takes(GdkDragContext* context) const {
    // A drag that began in one of the application's own widgets (text or a link dragged
    // within a page) is the page's business.
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;
    return gtk_drag_dest_find_target(m_widget, context, m_targets.get()) != GDK_NONE;
}

void FileDropTarget::request_paths(GdkDragContext* context, guint time) {
    m_requested = true;
    gtk_drag_get_data(m_widget, context, gdk_atom_intern_static_string(uri_list), time);
}

void FileDropTarget::cancel_pending_leave() {
    if (m_leave_source != 0) {
        g_source_remove(m_leave_source);
        m_leave_source = 0;
    }
}

PhysicalPosition FileDropTarget::physical(gint x, gint y) const {
    const int scale = gtk_widget_get_scale_factor(m_widget);
    return PhysicalPosition{x * scale, y * scale};
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   FileDropTarget* self) {
    if (context != self->m_context.get()) {
        if (!self->takes(context))
            return FALSE; // the widget's own drop handling goes on
        self->m_context = GObjectPtr<GdkDragContext>::ref(context);
        self->m_entered = self->m_requested = self->m_dropping = false;
    }
    self->cancel_pending_leave();
    self->m_over = true;
    self->m_position = self->physical(x, y);
    if (self->m_entered)
        self->m_report({DragDropEvent::Kind::Over, {}, self->physical(x, y)});
    else if (!self->m_requested)
        self->request_paths(context, time);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint,
                              FileDropTarget* self) {
    if (context != self->m_context.get())
        return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK also sends drag-leave right before drag-drop, in the same turn of the loop: the
    // report waits for the loop's next turn to tell a drag that went away from a drop.
    if (self->m_leave_source == 0)
        self->m_leave_source = g_idle_add(on_left, self);
}

gboolean FileDropTarget::on_left(gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    self->m_leave_source = 0;
    if (self->m_dropping)
        return G_SOURCE_REMOVE;
    self->m_over = false;
    if (self->m_entered) {
        self->m_entered = false;
        self->m_report({DragDropEvent::Kind::Leave, {}, {}});
    }
    return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 FileDropTarget* self) {
    if (context != self->m_context.get())
        return FALSE;
    self->cancel_pending_leave();
    self->m_dropping = true;
    self->m_position = self->physical(x, y);
    // Paths asked for on the way in and not yet here serve the drop as well: each request
    // is answered on its own, and the first answer after the drop reports it.
    if (!self->m_requested)
        self->request_paths(context, time);
    return TRUE;
}

// The position GTK passes here is where the drop happened, unknown before it (0, 0): both
// reports take the pointer's place from the motion or drop that came last.
void FileDropTarget::on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                      GtkSelectionData* data, guint, guint time,
                                      FileDropTarget* self) {
    if (context != self->m_context.get())
        return; // data the widget asked for itself
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    self->m_requested = false;
    if (self->m_dropping) {
        self->m_dropping = self->m_entered = self->m_over = false;
        gtk_drag_finish(context, TRUE, FALSE, time);
        self->m_report({DragDropEvent::Kind::Drop, file_paths(data), self->m_position});
    } else if (self->m_over && !self->m_entered) {
        self->m_entered = true;
        self->m_report({DragDropEvent::Kind::Enter, file_paths(data), self->m_position});
    }
}

} // namespace framework::platform::gtk

#pragma once

#include "platform/backend.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>

namespace framework::platform::gtk {

// Takes files dragged onto `widget` (a window's webview) from other applications and
// reports them instead of letting the widget have them: Enter with the paths once the
// drag's data has arrived, Over as the pointer moves, Drop with the paths, and Leave when
// the drag goes away without a drop. Drags started inside the application, and drags
// that carry no URI list, stay with the widget. UI thread only; `widget` must outlive this.
class FileDropTarget {
  public:
    using Report = std::function<void(const DragDropEvent&)>;

    FileDropTarget(GtkWidget* widget, Report report);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

  private:
    static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                              guint time, FileDropTarget* self);
    static void on_leave(GtkWidget* widget, GdkDragContext* context, guint time,
                         FileDropTarget* self);
    static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                            FileDropTarget* self);
    static void on_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 GtkSelectionData* data, guint info, guint time,
                                 FileDropTarget* self);
    static gboolean on_left(gpointer self);

    bool takes(GdkDragContext* context) const;
    void request_paths(GdkDragContext* context, guint time);
    void cancel_pending_leave();
    PhysicalPosition physical(gint x, gint y) const;

    GtkWidget* m_widget;
    Report m_report;
    struct TargetListUnref {
        void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
    };
    std::unique_ptr<GtkTargetList, TargetListUnref> m_targets;
    // The drag being taken. Holding a reference keeps a later drag from reusing its
    // address, so data that arrives late for it is still recognised as ours.
    GObjectPtr<GdkDragContext> m_context;
    bool m_over = false;         // the pointer is over the widget
    bool m_entered = false;      // Enter was reported and Leave or Drop not yet
    bool m_requested = false;    // the paths were asked for and have not arrived
    bool m_dropping = false;     // dropped; the paths for Drop are on their way
    guint m_leave_source = 0;    // the idle that reports Leave, while one is pending
    PhysicalPosition m_position; // where the pointer was at the last motion or the drop
};

} // namespace framework::platform::gtk

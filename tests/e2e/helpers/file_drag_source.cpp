// Another application's window for the end-to-end tests to drag files from: one button
// that offers the files named on the command line as a URI list. It prints "ready" once
// shown and "drag ended" after every drag, and runs until it is killed.
// Usage: file_drag_source <file>...
#include <cstdio>
#include <gtk/gtk.h>
#include <vector>

namespace {

struct Files {
    std::vector<gchar*> uris; // null-terminated, g_free'd at exit
    ~Files() {
        for (gchar* uri : uris)
            g_free(uri);
    }
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                      gpointer files) {
    gtk_selection_data_set_uris(data, static_cast<Files*>(files)->uris.data());
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
    std::puts("drag ended");
    std::fflush(stdout);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    Files files;
    for (int i = 1; i < argc; ++i)
        files.uris.push_back(g_filename_to_uri(argv[i], nullptr, nullptr));
    files.uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "file-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
    GtkWidget* button = gtk_button_new_with_label("drag these files");
    const GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
    g_signal_connect(button, "drag-data-get", G_CALLBACK(on_drag_data_get), &files);
    g_signal_connect(button, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), button);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

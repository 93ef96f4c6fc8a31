// Another program on the same X display, for the clipboard tests:
//   clipboard_peer write <text>   owns the clipboard with <text>
//   clipboard_peer image          owns the clipboard with an image and no text
//   clipboard_peer read           prints the clipboard's text; exit status 3 when none
// The owning modes print "ready" once they own the clipboard and keep it until their
// standard input closes.
#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>
#include <string>

namespace {

gboolean quit_on_input_closed(GIOChannel*, GIOCondition, gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int serve_until_input_closes() {
    std::puts("ready");
    std::fflush(stdout);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                   quit_on_input_closed, nullptr);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr) || argc < 2) {
        return 2;
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const std::string mode = argv[1];
    if (mode == "write" && argc == 3) {
        gtk_clipboard_set_text(clipboard, argv[2], static_cast<gint>(std::strlen(argv[2])));
        return serve_until_input_closes();
    }
    if (mode == "image") {
        GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
        gdk_pixbuf_fill(image, 0x336699ff);
        gtk_clipboard_set_image(clipboard, image);
        g_object_unref(image);
        return serve_until_input_closes();
    }
    if (mode == "read") {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        if (text == nullptr) {
            return 3;
        }
        std::fputs(text, stdout);
        g_free(text);
        return 0;
    }
    return 2;
}

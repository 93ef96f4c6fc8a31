/*
 * Shows GTK file choosers and message boxes and passes the user's answer to a callback. Each
 * request is moved into a closure for post_to_main_loop that builds the dialog, ties a small state
 * object to its "response" signal and presents it. The response handler takes the callback out of
 * that state, reads what it needs, destroys the dialog and only then calls back. Cancelling is an
 * answer too, not an error: an empty list, no path, or the mildest button.
 */
#include "main_loop.hpp"
#include "plugin_services_gtk.hpp"

#include <algorithm>
#include <cctype>
#include <gtk/gtk.h>

namespace framework::platform::gtk {

namespace {

namespace fs = std::filesystem;

// Connects `handler` to the dialog's "response" signal. The state lives as long as the
// connection, that is until the dialog is destroyed.
template <typename State>
void on_response(GtkWidget* dialog, std::unique_ptr<State> state,
                 void (*handler)(GtkDialog*, gint, State*)) {
    // GTK holds the state as a raw pointer, so ownership passes with release() and the closure's
    // destroy notifier takes it back. A running handler keeps its closure referenced, which is why
    // a handler may destroy the dialog and still read its state until it returns.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(handler), state.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<State> owned(static_cast<State*>(data)); },
        GConnectFlags(0));
}

void present(GtkWidget* dialog) {
    // Above the application's own windows, the popover among them, which stays on top.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_present(GTK_WINDOW(dialog));
}

// GTK matches these patterns case-sensitively, so an extension is added as given and in capitals:
// "txt" gives "*.txt" and "*.TXT", but a name ending in ".Txt" matches neither. An extension
// without lower-case letters, such as "001", yields one pattern.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            std::string upper = extension;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
            if (upper != extension)
                gtk_file_filter_add_pattern(gtk_filter, ("*." + upper).c_str());
        }
        // The new filter's reference is floating and the chooser takes it over, so nothing here
        // unrefs it.
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

// Must run while the dialog still exists. GTK gives the caller both the list and its strings, so
// each string is freed once copied into a path, and the nodes afterwards; with nothing selected
// the list is null and the result empty.
std::vector<fs::path> chosen_paths(GtkFileChooser* chooser) {
    std::vector<fs::path> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    return paths;
}

struct PickState {
    Dialogs::PickedPaths done;
};

void picked(GtkDialog* dialog, gint response, PickState* state) {
    // Moving the callback out leaves an empty one behind, so it runs at most once even if
    // "response" were emitted again.
    auto done = std::exchange(state->done, nullptr);
    auto paths = response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(dialog))
                                                 : std::vector<fs::path>{};
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (done)
        done(std::move(paths));
}

struct SaveState {
    Dialogs::ChosenPath done;
};

void chosen(GtkDialog* dialog, gint response, SaveState* state) {
    auto done = std::exchange(state->done, nullptr);
    std::optional<fs::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        auto paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
        if (!paths.empty())
            path = paths.front();
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (done)
        done(std::move(path));
}

struct MessageState {
    Dialogs::PressedButton done;
    MessageButtons buttons;
};

// GTK's predefined responses are negative, so counting from 1 keeps these apart from them: Ok is
// 1, Cancel 2, Yes 3 and No 4, and a closed window's GTK_RESPONSE_DELETE_EVENT lands in the
// default branch of answered().
enum Response { Ok = 1, Cancel, Yes, No };

void answered(GtkDialog* dialog, gint response, MessageState* state) {
    auto done = std::exchange(state->done, nullptr);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!done)
        return;
    switch (response) {
    case Ok:
        return done(std::string("Ok"));
    case Yes:
        return done(std::string("Yes"));
    case No:
        return done(std::string("No"));
    case Cancel:
        return done(std::string("Cancel"));
    default:
        // Closed with the window's close button or Escape: the gentlest answer there is.
        switch (state->buttons) {
        case MessageButtons::Ok:
            return done(std::string("Ok"));
        case MessageButtons::YesNo:
            return done(std::string("No"));
        default:
            return done(std::string("Cancel"));
        }
    }
}

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
        return GTK_MESSAGE_ERROR;
    default:
        return GTK_MESSAGE_INFO;
    }
}

// The posted closures own their options and callback and do not capture `this`, so a request
// already posted does not depend on this object.
class GtkDialogs final : public Dialogs {
  public:
    void pick(OpenDialogOptions options, PickedPaths done) override {
        post_to_main_loop([options = std::move(options), done = std::move(done)]() mutable {
            auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
            auto title = !options.title.empty() ? options.title
                         : options.directory    ? std::string("Open Folder")
                                                : std::string("Open File");
            GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, action,
                                                            "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                                                            GTK_RESPONSE_ACCEPT, nullptr);
            auto* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_select_multiple(chooser, options.multiple);
            gtk_file_chooser_set_local_only(chooser, TRUE);
            add_filters(chooser, options.filters);
            if (options.default_path) {
                // The error_code overload reports a missing path as "not a directory" instead of
                // throwing; such a path then goes to set_filename.
                std::error_code ec;
                if (fs::is_directory(*options.default_path, ec))
                    gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
                else
                    gtk_file_chooser_set_filename(chooser, options.default_path->c_str());
            }
            on_response(dialog, std::make_unique<PickState>(PickState{std::move(done)}), picked);
            present(dialog);
        });
    }

    void choose_save_path(SaveDialogOptions options, ChosenPath done) override {
        post_to_main_loop([options = std::move(options), done = std::move(done)]() mutable {
            auto title = options.title.empty() ? std::string("Save File") : options.title;
            GtkWidget* dialog = gtk_file_chooser_dialog_new(
                title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
            auto* chooser = GTK_FILE_CHOOSER(dialog);
            // GTK asks before an existing file is accepted, so by the time chosen() sees ACCEPT
            // the user has agreed to overwrite it.
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            gtk_file_chooser_set_local_only(chooser, TRUE);
            add_filters(chooser, options.filters);
            if (options.default_path) {
                std::error_code ec;
                const auto& path = *options.default_path;
                if (fs::is_directory(path, ec)) {
                    gtk_file_chooser_set_current_folder(chooser, path.c_str());
                } else {
                    // The suggested file need not exist, so folder and name are set apart:
                    // "/tmp/a.txt" opens /tmp with "a.txt" filled in, and a bare "a.txt" sets just
                    // the name.
                    if (path.has_parent_path() && fs::is_directory(path.parent_path(), ec))
                        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
                    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
                }
            }
            on_response(dialog, std::make_unique<SaveState>(SaveState{std::move(done)}), chosen);
            present(dialog);
        });
    }

    void show_message(MessageOptions options, PressedButton done) override {
        post_to_main_loop([options = std::move(options), done = std::move(done)]() mutable {
            // The "%s" keeps percent signs in the message literal, and GTK_BUTTONS_NONE leaves the
            // buttons to the switch below, with the Response values that answered() expects.
            GtkWidget* dialog =
                gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(options.kind),
                                       GTK_BUTTONS_NONE, "%s", options.message.c_str());
            gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
            switch (options.buttons) {
            case MessageButtons::Ok:
                gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", Ok);
                break;
            case MessageButtons::OkCancel:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", Cancel, "_OK", Ok, nullptr);
                break;
            case MessageButtons::YesNo:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_No", No, "_Yes", Yes, nullptr);
                break;
            case MessageButtons::YesNoCancel:
                gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", Cancel, "_No", No, "_Yes",
                                       Yes, nullptr);
                break;
            }
            // Kept in the state because a close does not say which buttons were offered, and
            // answered() needs that to choose its answer.
            auto buttons = options.buttons;
            on_response(dialog,
                        std::make_unique<MessageState>(MessageState{std::move(done), buttons}),
                        answered);
            present(dialog);
        });
    }
};

} // namespace

std::shared_ptr<Dialogs> make_dialogs() {
    return std::make_shared<GtkDialogs>();
}

} // namespace framework::platform::gtk

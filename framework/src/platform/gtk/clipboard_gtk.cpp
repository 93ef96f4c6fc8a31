#include "framework/ui_thread.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/main_loop.hpp"

#include <functional>
#include <future>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>

namespace framework::platform::gtk {

namespace {

constexpr const char* unsupported_text =
    "The selected clipboard is not supported with the current system configuration.";
constexpr const char* write_refused_text =
    "Unknown error while interacting with the clipboard: NSPasteboard#writeObjects: returned "
    "false";
constexpr const char* unanswered_text =
    "Unknown error while interacting with the clipboard: the UI thread did not answer";

using ReadResult = Result<std::optional<std::string>>;

ReadResult text_or_none(const gchar* text) {
    if (text == nullptr) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::string(text));
}

void deliver_text(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<std::promise<ReadResult>> promise(static_cast<std::promise<ReadResult>*>(data));
    promise->set_value(text_or_none(text));
}

// The clipboard keeps its own copy of the text for as long as it owns the selection.
void provide_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void release_text(GtkClipboard*, gpointer data) {
    delete static_cast<std::string*>(data);
}

// GTK may only be touched on the UI thread, and that thread must never wait: a call
// from elsewhere is carried over (as every post to the UI thread is, through the
// default main context) and the calling thread waits for the answer instead. The
// posted task holds the promise, so a task dropped unrun (the loop ended) breaks the
// promise and the caller gets an error rather than waiting forever.
template <typename T, typename Work> Result<T> run_on_ui_thread(Work work) {
    std::promise<Result<T>> promise;
    auto future = promise.get_future();
    post_to_main_loop([promise = std::make_shared<std::promise<Result<T>>>(std::move(promise)),
                       work = std::move(work)]() mutable { work(std::move(*promise)); });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return Error{unanswered_text};
    }
}

class GtkClipboardService final : public Clipboard {
  public:
    ReadResult read_text() override {
        if (is_ui_thread()) {
            GtkClipboard* clipboard = desktop_clipboard();
            if (clipboard == nullptr) {
                return Error{unsupported_text};
            }
            // Already on the UI thread: GTK's own wait keeps the loop running meanwhile.
            gchar* text = gtk_clipboard_wait_for_text(clipboard);
            ReadResult result = text_or_none(text);
            g_free(text);
            return result;
        }
        return run_on_ui_thread<std::optional<std::string>>([](std::promise<ReadResult> promise) {
            GtkClipboard* clipboard = desktop_clipboard();
            if (clipboard == nullptr) {
                return promise.set_value(Error{unsupported_text});
            }
            auto owned = std::make_unique<std::promise<ReadResult>>(std::move(promise));
            gtk_clipboard_request_text(clipboard, deliver_text, owned.release());
        });
    }

    Result<void> write_text(const std::string& text) override {
        if (is_ui_thread()) {
            return set_text(text);
        }
        return run_on_ui_thread<void>(
            [text](std::promise<Result<void>> promise) { promise.set_value(set_text(text)); });
    }

  private:
    // The system clipboard of the display GTK opened; none without a display. Looked up
    // on every call, on the UI thread, so the service can be made before GTK starts.
    static GtkClipboard* desktop_clipboard() {
        GdkDisplay* display = gdk_display_get_default();
        return display != nullptr ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)
                                  : nullptr;
    }

    static Result<void> set_text(const std::string& text) {
        GtkClipboard* clipboard = desktop_clipboard();
        if (clipboard == nullptr) {
            return Error{unsupported_text};
        }
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        auto owned = std::make_unique<std::string>(text);
        // On success the clipboard owns the copy and frees it through release_text.
        const bool taken = gtk_clipboard_set_with_data(
            clipboard, targets, static_cast<guint>(count), provide_text, release_text, owned.get());
        gtk_target_table_free(targets, count);
        if (!taken) {
            return Error{write_refused_text};
        }
        owned.release();
        return ok();
    }
};

} // namespace

std::shared_ptr<Clipboard> make_clipboard() {
    return std::make_shared<GtkClipboardService>();
}

} // namespace framework::platform::gtk

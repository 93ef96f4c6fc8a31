#include "platform/gtk/desktop_services.hpp"

#include <future>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
// from elsewhere is carried over and this thread waits for the answer instead. The
// task holds the promise, so a task the runtime drops unrun breaks the promise and the
// caller gets an error rather than waiting forever.
template <typename T, typename Work> Result<T> on_ui_thread(Runtime& runtime, Work work) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    runtime.post_to_ui([promise, work = std::move(work)]() mutable { work(std::move(*promise)); });
    promise.reset();
    try {
        return future.get();
    } catch (const std::future_error&) {
        return Error{unanswered_text};
    }
}

class GtkClipboardService final : public Clipboard {
  public:
    GtkClipboardService(Runtime& runtime, GtkClipboard* clipboard)
        : m_runtime(runtime), m_clipboard(clipboard), m_ui_thread(std::this_thread::get_id()) {}

    ReadResult read_text() override {
        if (m_clipboard == nullptr) {
            return Error{unsupported_text};
        }
        if (std::this_thread::get_id() == m_ui_thread) {
            // Already on the UI thread: GTK's own wait keeps the loop running meanwhile.
            gchar* text = gtk_clipboard_wait_for_text(m_clipboard);
            ReadResult result = text_or_none(text);
            g_free(text);
            return result;
        }
        GtkClipboard* clipboard = m_clipboard;
        return on_ui_thread<std::optional<std::string>>(
            m_runtime, [clipboard](std::promise<ReadResult> promise) {
                auto owned = std::make_unique<std::promise<ReadResult>>(std::move(promise));
                gtk_clipboard_request_text(clipboard, deliver_text, owned.release());
            });
    }

    Result<void> write_text(const std::string& text) override {
        if (m_clipboard == nullptr) {
            return Error{unsupported_text};
        }
        if (std::this_thread::get_id() == m_ui_thread) {
            return set_text(m_clipboard, text);
        }
        GtkClipboard* clipboard = m_clipboard;
        return on_ui_thread<void>(m_runtime, [clipboard, text](std::promise<Result<void>> promise) {
            promise.set_value(set_text(clipboard, text));
        });
    }

  private:
    static Result<void> set_text(GtkClipboard* clipboard, const std::string& text) {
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

    Runtime& m_runtime;
    GtkClipboard* m_clipboard; // owned by its display
    std::thread::id m_ui_thread;
};

} // namespace

std::shared_ptr<Clipboard> make_clipboard(Runtime& runtime) {
    GdkDisplay* display = gdk_display_get_default();
    GtkClipboard* clipboard = display != nullptr
                                  ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)
                                  : nullptr;
    return std::make_shared<GtkClipboardService>(runtime, clipboard);
}

} // namespace framework::platform::gtk

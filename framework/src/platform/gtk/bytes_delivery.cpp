#include "platform/gtk/bytes_delivery.hpp"

#include "framework/large_buffer.hpp"
#include "framework/unique_fd.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <cerrno>
#include <cstring>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

namespace framework::platform::gtk {

namespace {

constexpr const char* delivery_message = "bridge-bytes";
constexpr const char* extension_file = "libframework_bridge_web_extension.so";

// The bytes in a fresh memory file, or an invalid fd when it cannot be made.
UniqueFd memory_file_of(const Bytes& bytes) {
    UniqueFd fd(::memfd_create("bridge-answer", MFD_CLOEXEC));
    if (!fd.valid()) {
        return fd;
    }
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd.get(), data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return UniqueFd();
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return fd;
}

// The bytes back from their memory file, for the slow way after a refused handover.
Result<Bytes> read_back(int fd, std::size_t size) {
    Bytes bytes = make_large_buffer(size);
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = ::pread(fd, bytes.data() + filled, size - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return make_error(std::string("the answer could not be read back: ") +
                              (got < 0 ? std::strerror(errno) : "its file is short"));
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Only the memory file waits for the reply: the answer is not held twice meanwhile.
struct Pending {
    UniqueFd file;
    std::size_t size = 0;
    std::function<void(Result<std::optional<Bytes>>)> done;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    auto reply = GObjectPtr<WebKitUserMessage>::adopt(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error));
    GErrorPtr owned(error);
    if (reply && g_strcmp0(webkit_user_message_get_name(reply.get()), "delivered") == 0) {
        pending->done(std::optional<Bytes>());
        return;
    }
    auto bytes = read_back(pending->file.get(), pending->size);
    if (!bytes.has_value()) {
        pending->done(bytes.error());
        return;
    }
    pending->done(std::optional<Bytes>(std::move(bytes).value()));
}

} // namespace

std::optional<std::filesystem::path> bytes_extension_directory() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    auto directory = executable.parent_path() / "web-extensions";
    if (!std::filesystem::exists(directory / extension_file, error)) {
        return std::nullopt;
    }
    return directory;
}

void deliver_bytes(WebKitWebView* view, const std::string& token, Bytes bytes,
                   std::function<void(Result<std::optional<Bytes>>)> done) {
    UniqueFd file = memory_file_of(bytes);
    if (!file.valid()) {
        done(std::optional<Bytes>(std::move(bytes)));
        return;
    }
    auto fds = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
    if (g_unix_fd_list_append(fds.get(), file.get(), nullptr) < 0) {
        done(std::optional<Bytes>(std::move(bytes)));
        return;
    }
    const std::size_t size = bytes.size();
    GVariant* params = g_variant_new("(st)", token.c_str(), static_cast<guint64>(size));
    // The message takes the floating parameters; the send takes the message's floating ref.
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(delivery_message, params, fds.get());
    // GLib holds the pending delivery until its reply hands it back to a unique_ptr.
    auto pending = std::make_unique<Pending>(Pending{std::move(file), size, std::move(done)});
    webkit_web_view_send_message_to_page(view, message, nullptr, on_reply, pending.release());
    // `bytes` is freed as this returns: after the message is on its way, long before the
    // reply.
}

} // namespace framework::platform::gtk

// Loaded by WebKit into each web process. It takes a large binary answer that the
// application process hands over as a memory file and gives it to the page's bridge as an
// ArrayBuffer: one copy in the web process instead of WebKit's carrying of a URL scheme
// response in 8 KiB messages (see framework/src/platform/gtk/bytes_delivery.hpp).
#include "framework/unique_fd.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <cstring>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <webkit2/webkit-web-extension.h>

namespace framework::platform::gtk {
namespace {

constexpr const char* delivery_message = "bridge-bytes";

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    Mapping(int fd, std::size_t length)
        : data(::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0)), size(length) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (data != MAP_FAILED) {
            ::munmap(data, size);
        }
    }
};

// True once the page's bridge holds the bytes under `token`. The bridge refuses a token it
// does not wait for, so bytes meant for a page never reach one that replaced it.
bool deliver(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (params == nullptr || fds == nullptr ||
        !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)"))) {
        return false;
    }
    const char* token = nullptr;
    guint64 size = 0;
    g_variant_get(params, "(&st)", &token, &size);
    if (size == 0) {
        return false;
    }
    UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));
    if (!fd.valid()) {
        return false;
    }
    Mapping mapping(fd.get(), size);
    if (mapping.data == MAP_FAILED) {
        return false;
    }
    // WebKitGTK 2.50 marks the page's frame API deprecated with no replacement in this API
    // version; the main frame's context is still the one the bridge lives in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
    if (frame == nullptr) {
        return false;
    }
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
    auto bridge = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context.get(), "__BRIDGE__"));
    if (!jsc_value_is_object(bridge.get())) {
        return false;
    }
    // An ArrayBuffer lent the mapping itself left the message unanswered when tried, so the
    // bytes are copied into an array the engine allocates.
    auto array = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_typed_array(context.get(), JSC_TYPED_ARRAY_UINT8, size));
    gsize length = 0;
    void* destination = jsc_value_typed_array_get_data(array.get(), &length);
    if (destination == nullptr || length != size) {
        return false;
    }
    std::memcpy(destination, mapping.data, size);
    auto buffer = GObjectPtr<JSCValue>::adopt(jsc_value_typed_array_get_buffer(array.get()));
    auto result = GObjectPtr<JSCValue>::adopt(
        jsc_value_object_invoke_method(bridge.get(), "__acceptBytes", G_TYPE_STRING, token,
                                       JSC_TYPE_VALUE, buffer.get(), G_TYPE_NONE));
    if (jsc_context_get_exception(context.get()) != nullptr) {
        jsc_context_clear_exception(context.get());
        return false;
    }
    return true;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), delivery_message) != 0) {
        return FALSE;
    }
    const char* reply = deliver(page, message) ? "delivered" : "refused";
    webkit_user_message_send_reply(message, webkit_user_message_new(reply, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

} // namespace
} // namespace framework::platform::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created",
                     G_CALLBACK(framework::platform::gtk::on_page_created), nullptr);
}

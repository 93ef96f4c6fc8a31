#include "platform/gtk/uri_scheme.hpp"

#include "bridge/ipc_request.hpp"
#include "bridge/ipc_responder.hpp"
#include "platform/gtk/bytes_delivery.hpp"
#include "platform/gtk/stream_bytes.hpp"

#include <algorithm>
#include <charconv>
#include <libsoup/soup.h>

namespace framework::platform::gtk {

namespace {

// Page calls go to this path of the application's own origin (see framework/js/bridge.js).
constexpr const char* ipc_prefix = "/__ipc__/";

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            Bytes body, const std::vector<std::pair<std::string, std::string>>& headers) {
    // GLib owns the bytes until its free function hands them back to a unique_ptr.
    auto* owned = std::make_unique<Bytes>(std::move(body)).release();
    GBytesPtr bytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { std::unique_ptr<Bytes> back(static_cast<Bytes*>(data)); }, owned));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // The response takes ownership of the headers.
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

std::string text_param(std::string_view query, std::string_view name) {
    return query_value(query, name).value_or("");
}

// A byte count or offset the page put in the query; 0 when absent or not a number.
std::size_t size_param(std::string_view query, std::string_view name) {
    std::string text = text_param(query, name);
    std::size_t size = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() ? size : 0;
}

GObjectPtr<GInputStream> body_stream(WebKitURISchemeRequest* request) {
    return GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
}

// A binary body arrives whole ("len": its size, which WebKit does not pass on as a
// Content-Length, so the body is read into one buffer of that size) or was sent ahead in
// parts ("staged": the upload that gathered them).
Result<Bytes> read_body(WebKitURISchemeRequest* request, GtkShared& shared,
                        const std::string& label, std::string_view query) {
    if (auto staged = text_param(query, "staged"); !staged.empty()) {
        return shared.staging.take(label, staged);
    }
    auto stream = body_stream(request);
    if (!stream) {
        return Bytes{};
    }
    return read_stream_to_end(stream.get(), size_param(query, "len"));
}

// One part of a large body, sent ahead of its call ("part": the upload; "offset", "len"
// and "total" place it), written straight to its place in the gathered body.
Result<void> receive_body_part(WebKitURISchemeRequest* request, GtkShared& shared,
                               const std::string& label, std::string_view query) {
    auto id = text_param(query, "part");
    std::size_t length = size_param(query, "len");
    FRAMEWORK_TRY(slot, shared.staging.slot(label, id, size_param(query, "total"),
                                            size_param(query, "offset"), length));
    auto stream = body_stream(request);
    if (stream) {
        FRAMEWORK_TRY_VOID(read_stream_into(stream.get(), slot));
    } else if (length != 0) {
        return make_error("request body could not be read: a part differs from its length");
    }
    shared.staging.filled(label, id, length);
    return ok();
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) {
        return {};
    }
    const char* value = soup_message_headers_get_one(headers, name);
    return value != nullptr ? value : "";
}

void serve_asset(WebKitURISchemeRequest* request, GtkShared& shared, const char* path) {
    auto asset = shared.host->serve_asset(path != nullptr ? path : "/");
    if (!asset.has_value()) {
        fail(request, asset.error().message);
        return;
    }
    auto& response = asset.value();
    finish(request, response.status, response.mime_type, std::move(response.body),
           response.headers);
}

// Binary answers from this size on go to the page through the web process extension.
constexpr std::size_t smallest_delivery = 1024 * 1024;

// A token the page chose for its call is a short run of letters and digits.
bool plausible_token(const std::string& token) {
    return !token.empty() && token.size() <= 64 &&
           std::all_of(token.begin(), token.end(), [](char c) { return g_ascii_isalnum(c); });
}

// The page's bridge gets the bytes under the call's token first; the call's response then
// names the token. Whatever stops the handover (the page moved on, no extension in the web
// process) sends the bytes as the response after all, so the call is still answered
// exactly once.
void answer_through_extension(std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>> request,
                              const std::string& allow_origin, const std::string& token,
                              Bytes bytes) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request->get());
    auto send_slowly = [request, allow_origin](Bytes undelivered) {
        finish(request->get(), 200, "application/octet-stream", std::move(undelivered),
               {{"Access-Control-Allow-Origin", allow_origin}});
    };
    if (view == nullptr || !plausible_token(token)) {
        send_slowly(std::move(bytes));
        return;
    }
    deliver_bytes(
        view, token, std::move(bytes),
        [request, allow_origin, token, send_slowly](Result<std::optional<Bytes>> undelivered) {
            if (!undelivered.has_value()) {
                auto failure = error_answer(undelivered.error().message);
                finish(request->get(), failure.status(), failure.content_type(),
                       std::move(failure.body), {{"Access-Control-Allow-Origin", allow_origin}});
                return;
            }
            if (undelivered.value()) {
                send_slowly(std::move(*undelivered.value()));
                return;
            }
            auto marker = json_answer(nlohmann::json{{"token", token}});
            finish(request->get(), 200, "application/x-bridge-delivered", std::move(marker.body),
                   {{"Access-Control-Allow-Origin", allow_origin}});
        });
}

void serve_ipc(WebKitURISchemeRequest* request, GtkShared& shared, GUri* uri) {
    IpcRequest call;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    call.webview_label = view != nullptr ? label_of(view) : "";
    const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    call.page_url = page != nullptr ? page : "";
    call.origin_header = header(request, "Origin");
    const char* path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    call.path = path != nullptr ? path : "";
    call.query = query != nullptr ? query : "";

    // CORS: the page's origin may read the answer; the access check decides what runs.
    std::string allow_origin = call.origin_header.empty() ? "*" : call.origin_header;
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
        finish(request, 204, "text/plain", {},
               {{"Access-Control-Allow-Origin", allow_origin},
                {"Access-Control-Allow-Methods", "POST"},
                {"Access-Control-Allow-Headers", "Content-Type"}});
        return;
    }
    if (!text_param(call.query, "part").empty()) {
        auto received = receive_body_part(request, shared, call.webview_label, call.query);
        if (!received.has_value()) {
            // The page gives the whole body up on its first failed part: its call never comes.
            shared.staging.drop(call.webview_label, text_param(call.query, "part"));
        }
        auto answer =
            received.has_value() ? json_answer(nullptr) : error_answer(received.error().message);
        finish(request, answer.status(), answer.content_type(), std::move(answer.body),
               {{"Access-Control-Allow-Origin", allow_origin}});
        return;
    }
    auto payload = read_body(request, shared, call.webview_label, call.query);
    if (!payload.has_value()) {
        fail(request, payload.error().message);
        return;
    }
    call.payload = std::move(payload).value();

    auto held = GObjectPtr<WebKitURISchemeRequest>::ref(request);
    auto shared_request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(held));
    bool fast_bytes = shared.bytes_extension;
    auto responder =
        std::make_shared<IpcResponder>([shared_request, allow_origin, fast_bytes,
                                        token = text_param(call.query, "token")](IpcAnswer answer) {
            post_to_main_loop([shared_request, allow_origin, fast_bytes, token,
                               answer = std::move(answer)]() mutable {
                if (fast_bytes && answer.kind == IpcAnswer::Kind::Binary &&
                    answer.body.size() >= smallest_delivery) {
                    answer_through_extension(std::move(shared_request), allow_origin, token,
                                             std::move(answer.body));
                    return;
                }
                finish(shared_request->get(), answer.status(), answer.content_type(),
                       std::move(answer.body), {{"Access-Control-Allow-Origin", allow_origin}});
            });
        });
    shared.host->handle_ipc(std::move(call), std::move(responder));
}

} // namespace

void handle_scheme_request(WebKitURISchemeRequest* request, GtkShared& shared) {
    GError* error = nullptr;
    GUri* uri =
        g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        fail(request, "invalid request URL");
        return;
    }
    const char* host = g_uri_get_host(uri);
    const char* path = g_uri_get_path(uri);
    if (g_strcmp0(host, "localhost") == 0 && path != nullptr &&
        g_str_has_prefix(path, ipc_prefix)) {
        serve_ipc(request, shared, uri);
    } else if (g_strcmp0(host, "localhost") == 0) {
        serve_asset(request, shared, webkit_uri_scheme_request_get_path(request));
    } else {
        fail(request, "unknown host");
    }
    g_uri_unref(uri);
}

} // namespace framework::platform::gtk

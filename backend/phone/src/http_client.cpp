/*
 * Performs blocking HTTP requests over one libcurl handle that the client keeps for its lifetime.
 * Each send() resets the handle, sets the options again and lets libcurl call collect for the
 * response body and, for a PUT, supply for the request body. Because the handle is shared between
 * calls, one client must not run two requests at once. An error result means the transfer itself
 * failed; an HTTP error status comes back as an ordinary response.
 */
#include "http_client.hpp"

#include <curl/curl.h>

namespace lumvo::phone {
namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Read position in an upload. The data is only viewed, so the caller's body must live until the
// transfer ends.
struct UploadCursor {
    std::string_view data;
    std::size_t offset = 0;
};

// Called once per received chunk. Returning anything other than the full byte count would make
// libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t supply(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* cursor = static_cast<UploadCursor*>(user);
    // Copies no more than what is left. Once offset reaches the end this is 0, which tells libcurl
    // that the body is complete.
    const std::size_t n = std::min(size * count, cursor->data.size() - cursor->offset);
    std::copy_n(cursor->data.data() + cursor->offset, n, buffer);
    cursor->offset += n;
    return n;
}

} // namespace

struct HttpClient::Handle {
    struct Deleter {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    std::unique_ptr<CURL, Deleter> curl{curl_easy_init()};
};

nlohmann::json HttpResponse::json() const {
    // Parses without exceptions; the discarded marker is turned into a plain null for callers.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::string HttpResponse::describe() const {
    // Cuts the body at 400 bytes so that a long error page does not flood the message.
    return "HTTP " + std::to_string(status) + ": " + body.substr(0, 400);
}

HttpClient::HttpClient(std::string ca_file)
    : m_handle(std::make_unique<Handle>()), m_ca_file(std::move(ca_file)) {}

// Defined here because Handle is incomplete in the header, and unique_ptr needs the full type to
// delete it.
HttpClient::~HttpClient() = default;

lumvo::Result<HttpResponse> HttpClient::send(std::string_view method, const std::string& url,
                                             const std::vector<std::string>& headers,
                                             std::string_view body) {
    CURL* curl = m_handle->curl.get();
    if (curl == nullptr) {
        return lumvo::make_error("could not start libcurl");
    }
    // Clears the previous request's options, such as its method and body pointers, but keeps open
    // connections for reuse.
    curl_easy_reset(curl);
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& header : headers) {
        // append returns the head of the list, usually the same pointer. Without release(),
        // reset() would free the list it is about to keep.
        header_list.reset(curl_slist_append(header_list.release(), header.c_str()));
    }
    // An empty Expect header keeps large uploads from waiting for "100 Continue".
    header_list.reset(curl_slist_append(header_list.release(), "Expect:"));

    HttpResponse response;
    UploadCursor cursor{body};
    // A string_view need not end in a null byte, and libcurl expects a C string for the method.
    const std::string verb(method);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Limits the whole request, upload included, to 120 seconds; connecting alone may take 10.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    if (!m_ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_ca_file.c_str());
    }
    if (verb == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (verb == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, supply);
        curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
        // POST and PATCH set a body even when it is empty, while a DELETE without one sends none.
        // libcurl keeps the pointer without copying, and the explicit size allows binary data.
        if (!body.empty() || verb == "POST" || verb == "PATCH") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
        }
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        return lumvo::make_error(std::string("request failed: ") + curl_easy_strerror(code));
    }
    // Reached for any completed exchange, so a 404 is returned with status 404 and callers test
    // ok().
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace lumvo::phone

#pragma once

#include <lumvo_server/result.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace lumvo::phone {

struct HttpResponse {
    long status = 0;
    std::string body;

    bool ok() const { return status >= 200 && status < 300; }
    // The body as JSON, or null when it is not JSON.
    nlohmann::json json() const;
    // "<status>: <body>" for error messages.
    std::string describe() const;
};

// A blocking HTTPS client (libcurl). Peers are verified against the system's trust store,
// or against `ca_file` when one is given.
class HttpClient {
  public:
    explicit HttpClient(std::string ca_file);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    lumvo::Result<HttpResponse> send(std::string_view method, const std::string& url,
                                     const std::vector<std::string>& headers,
                                     std::string_view body = {});

  private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    std::string m_ca_file;
};

} // namespace lumvo::phone

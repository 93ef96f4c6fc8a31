#pragma once

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace lumvo::backend {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;
using StringResponse = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;

// A request as the router sees it. An S3 upload's body was streamed to `upload_path`
// (a temporary file the router moves into place or the session removes); every other
// body is in `request.body()`.
struct IncomingRequest {
    Request request;
    std::optional<std::string> upload_path;
    std::uint64_t upload_size = 0;
};

// What the router answers: a text body, or a file streamed from disk.
struct Reply {
    std::variant<StringResponse, FileResponse> response;
};

} // namespace lumvo::backend

#pragma once

#include <algorithm>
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
#include <vector>

namespace lumvo::backend {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;
using StringResponse = http::response<http::string_body>;

// A file sent as a body in large pieces. Beast's file_body reads 4 KiB at a time, and each
// piece costs a write and a hand-off between threads; this one reads up to 256 KiB.
struct LargeFileBody {
    using value_type = http::file_body::value_type;
    static constexpr std::size_t piece_size = 256 * 1024;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class writer {
      public:
        using const_buffers_type = net::const_buffer;

        template <bool isRequest, class Fields>
        writer(http::header<isRequest, Fields>&, value_type& body) : m_body(body) {}

        void init(beast::error_code& ec) {
            m_remain = m_body.size();
            m_buffer.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(m_remain, piece_size)));
            ec = {};
        }

        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
            const auto amount =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_remain, m_buffer.size()));
            if (amount == 0) {
                ec = {};
                return boost::none;
            }
            const std::size_t read = m_body.file().read(m_buffer.data(), amount, ec);
            if (ec)
                return boost::none;
            if (read == 0) {
                ec = http::error::short_read;
                return boost::none;
            }
            m_remain -= read;
            return {{net::const_buffer(m_buffer.data(), read), m_remain > 0}};
        }

      private:
        value_type& m_body;
        std::uint64_t m_remain = 0;
        std::vector<char> m_buffer;
    };
};

using FileResponse = http::response<LargeFileBody>;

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

#pragma once

#include "admin/faults.hpp"
#include "net/http_types.hpp"
#include "net/upload_body.hpp"

#include <memory>
#include <optional>

namespace lumvo::backend {

class Hub;

// One TLS connection: reads requests with Beast's parser (header first, so an S3 upload
// can be streamed to a file and a WebSocket upgrade handed to the realtime service),
// answers them through the router, applies injected faults, and loops while kept alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(net::ip::tcp::socket socket, std::shared_ptr<ssl::context> tls, Hub& hub);
    ~HttpSession();
    void run();

  private:
    void on_handshake(beast::error_code ec);
    void read_header();
    void on_header(beast::error_code ec);
    void read_body(std::uint64_t limit);
    void start_upload(std::uint64_t limit);
    void release_upload_slot();
    void send_refusal(StringResponse response);
    void on_body(beast::error_code ec);
    void hand_off_upgrade();
    void answer(IncomingRequest incoming);
    void send(Reply reply);
    void send_early_error(http::status status, std::string_view message);
    void on_written(bool keep_alive, beast::error_code ec);
    void remove_upload();
    void close();
    void drop();

    std::shared_ptr<ssl::context> m_tls;
    TlsStream m_stream;
    Hub& m_hub;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_header_parser;
    std::optional<http::request_parser<http::string_body>> m_string_parser;
    std::optional<http::request_parser<UploadFileBody>> m_file_parser;
    // A copy of the current request's header, for answers given before it is complete.
    Request m_head;
    std::optional<std::string> m_upload_path;
    std::optional<Fault> m_fault;
    bool m_is_s3 = false;
    bool m_holds_upload_slot = false;
    net::steady_timer m_delay;
    std::shared_ptr<void> m_in_flight;
};

} // namespace lumvo::backend

/*
 * Serves one TLS connection, one request at a time, as a chain of asynchronous steps. After the
 * handshake, read_header begins a round and on_header decides it: refuse, hand the stream to the
 * realtime service, or read the body, into a file for an S3 PUT and into memory otherwise. answer
 * applies a configured fault or asks route_request for the reply, send writes it, and on_written
 * closes or begins the next round. Pending handlers hold a shared_ptr to the session, which is
 * what keeps it alive between steps.
 */
#include "net/http_session.hpp"

#include "api/cors.hpp"
#include "api/replies.hpp"
#include "api/router.hpp"
#include "hub.hpp"
#include "realtime/realtime.hpp"
#include "s3/blob_store.hpp"
#include "s3/s3_service.hpp"
#include "util/url.hpp"

#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <limits>

namespace lumvo::backend {

namespace {
// Requests that hash a password: sign-up and sign-in, on the auth service and the pages.
bool hashes_a_password(const Request& request, std::string_view path, std::string_view query) {
    if (request.method() != http::verb::post)
        return false;
    // A token request counts only with the password grant in its query; other grants stay on the
    // network thread. A hashing route missing here would stall every connection on its I/O thread.
    return path == "/auth/v1/signup" || path == "/auth/login" || path == "/auth/signup" ||
           (path == "/auth/v1/token" &&
            query.find("grant_type=password") != std::string_view::npos);
}

constexpr std::size_t header_limit = 16 * 1024;
// For everything but S3 PUTs, which are bounded by s3_max_object_size instead.
constexpr std::uint64_t body_limit = 1024 * 1024;
// Covers both the wait for a next request on a kept connection and the reading of its header.
constexpr auto idle_timeout = std::chrono::seconds(75);
// A total for one whole body or one whole reply: it is set once before the transfer and not
// renewed as bytes arrive.
constexpr auto transfer_timeout = std::chrono::minutes(5);
// Room for one large read of an upload's body: each read's bytes reach the file in one write.
constexpr std::size_t upload_read_size = 256 * 1024;
constexpr auto upload_slot_poll = std::chrono::milliseconds(20);
} // namespace

HttpSession::HttpSession(net::ip::tcp::socket socket, std::shared_ptr<ssl::context> tls, Hub& hub)
    : m_tls(std::move(tls)), m_stream(std::move(socket), *m_tls), m_hub(hub),
      m_delay(m_stream.get_executor()) {}

// Cleans up for rounds that end without a reply, such as a connection lost in mid-upload. Both
// calls do nothing when there is nothing to give back.
HttpSession::~HttpSession() {
    remove_upload();
    release_upload_slot();
}

void HttpSession::run() {
    // Moves to the stream's executor before touching the stream, since the caller may be on
    // another thread. shared_from_this needs the session to be owned by a shared_ptr already.
    net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
        beast::get_lowest_layer(self->m_stream).expires_after(std::chrono::seconds(30));
        self->m_stream.async_handshake(ssl::stream_base::server,
                                       [self](beast::error_code ec) { self->on_handshake(ec); });
    });
}

void HttpSession::on_handshake(beast::error_code ec) {
    if (ec)
        return;
    read_header();
}

// Clears all that belongs to the previous request, as a Beast parser serves one message only.
// m_buffer is left alone: it may already hold the first bytes of the next request.
void HttpSession::read_header() {
    remove_upload();
    release_upload_slot();
    m_fault.reset();
    m_is_s3 = false;
    m_string_parser.reset();
    m_file_parser.reset();
    m_head = Request();
    m_header_parser.emplace();
    m_header_parser->header_limit(header_limit);
    // The body's own limit is set once the route is known. (Not boost::none: Boost 1.74
    // compares the content length against an empty optional and refuses every body.)
    m_header_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::get_lowest_layer(m_stream).expires_after(idle_timeout);
    http::async_read_header(
        m_stream, m_buffer, *m_header_parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void HttpSession::on_header(beast::error_code ec) {
    if (ec == http::error::header_limit)
        return send_early_error(http::status::request_header_fields_too_large,
                                "The request's header is too large.");
    // The client closed between requests, which is a normal end.
    if (ec == http::error::end_of_stream)
        return close();
    if (ec) {
        // Anything Beast could not parse: say so once, then hang up.
        if (ec.category() == beast::error_code(http::error::bad_method).category())
            return send_early_error(http::status::bad_request, "The request could not be parsed.");
        // A timeout or a broken connection: there is nobody to answer.
        return drop();
    }
    auto& header = m_header_parser->get();
    // A copy, because read_body moves the parser away while later refusals still need the method
    // and headers.
    m_head = Request(header);
    const auto target = split_target(std::string_view(header.target()));
    if (beast::websocket::is_upgrade(header) && target.path == "/realtime/v1/websocket") {
        if (!realtime::available())
            return send_early_error(http::status::not_found, "No realtime service here.");
        // An upgrade has no body: one that announces a body is refused before any of it is
        // read, and everything else (the key, the switches) is decided on the header alone.
        if (m_header_parser->chunked() || m_header_parser->content_length().value_or(0) > 0)
            return send_early_error(http::status::bad_request,
                                    "A WebSocket upgrade request carries no body.");
        return hand_off_upgrade();
    }
    // Set before the checks below, since send_early_error picks the form of its reply by it.
    m_is_s3 = is_s3_path(target.path);
    const bool streamed_upload = m_is_s3 && header.method() == http::verb::put;
    const std::uint64_t limit = streamed_upload ? s3_max_object_size : body_limit;
    // Refuses by the announced length, before reading: with body_limit, 1048576 bytes pass and
    // 1048577 do not. A chunked body announces none and is stopped by the parser's limit during
    // the read.
    if (auto length = m_header_parser->content_length(); length && *length > limit)
        return send_early_error(http::status::payload_too_large, "The request body is too large.");
    if (streamed_upload) {
        // The signature, bucket and key need only the header: a refused upload is answered
        // before any of its body reaches the disk.
        if (auto refusal = refuse_s3_header(m_hub, m_head)) {
            // Logged here because a refused upload never reaches answer, which does the logging
            // otherwise.
            m_hub.request_log().append_text(
                describe_request(IncomingRequest{m_head, std::nullopt, 0}));
            return send_refusal(std::move(*refusal));
        }
        return start_upload(limit);
    }

    if (beast::iequals(header[http::field::expect], "100-continue")) {
        auto reply = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                        header.version());
        // async_write only refers to the message, so m_in_flight must own it until the write ends.
        m_in_flight = reply;
        return http::async_write(
            m_stream, *reply,
            [self = shared_from_this(), limit](beast::error_code write_ec, std::size_t) {
                if (write_ec)
                    return self->drop();
                self->read_body(limit);
            });
    }
    read_body(limit);
}

// Waits for an upload slot, then goes on as any request with a body.
void HttpSession::start_upload(std::uint64_t limit) {
    // With all slots taken, tries again every 20 ms on a timer, so the I/O thread stays free for
    // other connections. Waiting uploads have no queue: whichever asks first after a release gets
    // the slot.
    if (!m_hub.try_begin_upload()) {
        m_delay.expires_after(upload_slot_poll);
        m_delay.async_wait([self = shared_from_this(), limit](beast::error_code ec) {
            if (!ec)
                self->start_upload(limit);
        });
        return;
    }
    // From here on the slot is given back by release_upload_slot, at the next read_header or in
    // the destructor, so it stays taken until the reply is written.
    m_holds_upload_slot = true;
    if (!beast::iequals(m_head[http::field::expect], "100-continue"))
        return read_body(limit);
    // Sent only once a slot is held, so a client that waits for it keeps its body back until then.
    auto reply = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                    m_head.version());
    m_in_flight = reply;
    http::async_write(m_stream, *reply,
                      [self = shared_from_this(), limit](beast::error_code write_ec, std::size_t) {
                          if (write_ec)
                              return self->drop();
                          self->read_body(limit);
                      });
}

void HttpSession::release_upload_slot() {
    if (m_holds_upload_slot) {
        // The flag allows one end_upload per slot. A second one would lower the shared count too
        // far and let more than max_uploads_in_flight run.
        m_holds_upload_slot = false;
        m_hub.end_upload();
    }
}

void HttpSession::read_body(std::uint64_t limit) {
    const bool streamed_upload = m_is_s3 && m_head.method() == http::verb::put;
    beast::get_lowest_layer(m_stream).expires_after(transfer_timeout);
    auto on_read = [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->on_body(ec);
    };
    if (streamed_upload) {
        // Remembered before the file is opened, so remove_upload finds it however the upload ends.
        m_upload_path = BlobStore(m_hub.blob_dir()).new_incoming_path();
        if (m_buffer.capacity() < upload_read_size)
            m_buffer.reserve(upload_read_size);
        m_file_parser.emplace(std::move(*m_header_parser));
        // Replaces the unlimited value set in read_header; it is the only bound on a chunked body.
        m_file_parser->body_limit(limit);
        beast::error_code ec;
        m_file_parser->get().body().open(m_upload_path->c_str(), ec);
        if (ec)
            return send_early_error(http::status::internal_server_error,
                                    "The object could not be stored.");
        return http::async_read(m_stream, m_buffer, *m_file_parser, std::move(on_read));
    }
    m_string_parser.emplace(std::move(*m_header_parser));
    m_string_parser->body_limit(limit);
    http::async_read(m_stream, m_buffer, *m_string_parser, std::move(on_read));
}

void HttpSession::on_body(beast::error_code ec) {
    if (ec == http::error::body_limit)
        return send_early_error(http::status::payload_too_large, "The request body is too large.");
    if (ec)
        return drop();
    IncomingRequest incoming;
    // read_header resets both parsers, so the one present shows which way read_body went.
    if (m_file_parser) {
        auto message = m_file_parser->release();
        incoming.upload_size = message.body().size();
        beast::error_code close_ec;
        // Flush to disk before the object can become visible under its name.
        ::fsync(message.body().file().native_handle());
        message.body().file().close(close_ec);
        incoming.request = Request(std::move(message.base()));
        // m_upload_path stays set as well, so send deletes whatever is still under the temporary
        // name.
        incoming.upload_path = m_upload_path;
    } else {
        incoming.request = m_string_parser->release();
    }
    answer(std::move(incoming));
}

void HttpSession::hand_off_upgrade() {
    // The deadline belongs to the stream and would move with it, cutting off the WebSocket 75
    // seconds after read_header set it. The session must not use m_stream or m_head after the
    // hand-off.
    beast::get_lowest_layer(m_stream).expires_never();
    realtime::accept_websocket(m_hub, std::move(m_stream), std::move(m_head));
}

void HttpSession::answer(IncomingRequest incoming) {
    // Comes before any fault, so requests that are then dropped or given a false status are logged
    // too.
    m_hub.request_log().append_text(describe_request(incoming));
    const auto target = split_target(std::string_view(incoming.request.target()));
    // Browsers send OPTIONS as a CORS preflight; skipping it leaves the fault for the request that
    // follows.
    if (incoming.request.method() != http::verb::options)
        m_fault = m_hub.faults().take(std::string(incoming.request.method_string()), target.path);

    // Holds the request so it can run now or after a delay. Drop wins over a status, and either
    // one keeps the request from being routed; a fault with only a delay is routed as usual.
    auto finish = [self = shared_from_this(), incoming = std::move(incoming)]() mutable {
        if (self->m_fault && self->m_fault->drop)
            return self->drop();
        if (self->m_fault && self->m_fault->status != 0) {
            auto reply = fault_reply(*self->m_fault, incoming.request);
            // Without these headers a browser would hide the status from a page of another origin.
            add_cors_headers(incoming.request, reply);
            return self->send(Reply{std::move(reply)});
        }
        const auto where = split_target(std::string_view(incoming.request.target()));
        if (hashes_a_password(incoming.request, where.path, where.query)) {
            // Answered from the password threads; the reply comes back to this connection.
            return net::post(self->m_hub.password_work(),
                             [self, incoming = std::move(incoming)]() mutable {
                                 // Runs on a password thread, so it may use the hub and the
                                 // request but not the stream, which belongs to the connection's
                                 // executor.
                                 auto reply = route_request(self->m_hub, incoming);
                                 net::post(self->m_stream.get_executor(),
                                           [self, reply = std::move(reply)]() mutable {
                                               self->send(std::move(reply));
                                           });
                             });
        }
        self->send(route_request(self->m_hub, incoming));
    };
    if (m_fault && m_fault->delay.count() > 0) {
        m_delay.expires_after(m_fault->delay);
        auto holder = std::make_shared<decltype(finish)>(std::move(finish));
        // The error code is ignored on purpose of the flow: finish runs even if the wait is cut
        // short, as nothing else would answer the request.
        m_delay.async_wait([holder](beast::error_code) { (*holder)(); });
        return;
    }
    finish();
}

void HttpSession::send(Reply reply) {
    // Routing is over, so the temporary file is no longer needed. If it was renamed meanwhile,
    // nothing is left under this name to delete.
    remove_upload();
    beast::get_lowest_layer(m_stream).expires_after(transfer_timeout);
    std::visit(
        [this](auto& response) {
            using Response = std::decay_t<decltype(response)>;
            auto held = std::make_shared<Response>(std::move(response));
            m_in_flight = held;
            // Read now and carried in the handler, so on_written need not know the response's
            // type.
            const bool keep_alive = held->keep_alive();
            http::async_write(
                m_stream, *held,
                [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                    self->on_written(keep_alive, ec);
                });
        },
        reply.response);
}

void HttpSession::send_early_error(http::status status, std::string_view message) {
    send_refusal(m_is_s3 ? s3_error_reply(status, m_head, message)
                         : error_reply(status, m_head, "request_rejected", message));
}

void HttpSession::send_refusal(StringResponse response) {
    // The rest of the request is unread, so the connection cannot be reused.
    response.keep_alive(false);
    add_cors_headers(m_head, response);
    send(Reply{std::move(response)});
}

void HttpSession::on_written(bool keep_alive, beast::error_code ec) {
    // The write is over, so the message can go; before this point it had to stay.
    m_in_flight.reset();
    if (ec)
        return drop();
    if (!keep_alive)
        return close();
    read_header();
}

void HttpSession::remove_upload() {
    if (m_upload_path) {
        std::remove(m_upload_path->c_str());
        // Clearing the path makes repeated calls harmless; send, read_header and the destructor
        // all call this.
        m_upload_path.reset();
    }
}

// Ends politely with a TLS shutdown, gives the peer five seconds to answer it, and closes the
// socket whatever the result.
void HttpSession::close() {
    beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(5));
    m_stream.async_shutdown([self = shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->m_stream).socket().close(ignored);
    });
}

// Cuts the connection without a TLS shutdown, for broken connections and for faults that ask for a
// drop.
void HttpSession::drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(m_stream).socket().shutdown(net::ip::tcp::socket::shutdown_both,
                                                        ignored);
    beast::get_lowest_layer(m_stream).socket().close(ignored);
}

} // namespace lumvo::backend

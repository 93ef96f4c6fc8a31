/*
 * Runs one WebSocket connection from handshake to close. After the accept, a loop reads one
 * message at a time into the ChannelSession, while outgoing frames pass through a queue with one
 * write in flight. Calls from other threads are moved to the stream's executor, and the queue and
 * flags have no lock, so that executor must run its handlers one at a time. Failures after the
 * accept end in drop.
 */
#include "websocket_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

namespace lumvo::backend::realtime {
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace net = boost::asio;

namespace {
constexpr std::size_t max_incoming_message = 1024 * 1024;
}

WebSocketSession::WebSocketSession(TlsStream&& stream, std::shared_ptr<RealtimeHub> hub)
    : m_ws(std::move(stream)), m_hub(std::move(hub)) {}

WebSocketSession::~WebSocketSession() = default;

void WebSocketSession::run(http::request<http::string_body> request) {
    // The WebSocket layer has its own timeouts, set on the next line; a timer left on the TCP
    // layer would interfere with them.
    beast::get_lowest_layer(m_ws).expires_never();
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    m_ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(http::field::server, "lumvo-backend");
    }));
    m_ws.read_message_max(max_incoming_message);
    m_ws.async_accept(request,
                      beast::bind_front_handler(&WebSocketSession::on_accept, shared_from_this()));
}

void WebSocketSession::on_accept(beast::error_code error) {
    if (error) {
        // Nothing was attached yet, so letting the last pointer go is enough.
        return;
    }
    m_hub->attach(shared_from_this());
    // The channels get a weak pointer, since the session owns them and a strong one would form a
    // cycle.
    m_channels = std::make_unique<ChannelSession>(*m_hub, weak_from_this());
    read_next();
}

void WebSocketSession::read_next() {
    m_ws.async_read(m_buffer,
                    beast::bind_front_handler(&WebSocketSession::on_read, shared_from_this()));
}

void WebSocketSession::on_read(beast::error_code error, std::size_t) {
    if (error) {
        drop();
        return;
    }
    const auto data = m_buffer.cdata();
    const std::string_view frame(static_cast<const char*>(data.data()), data.size());
    if (m_ws.got_text()) {
        m_channels->on_text(frame);
    } else {
        m_channels->on_binary(frame);
    }
    // The frame is a view into this buffer, so it is valid just until here.
    m_buffer.consume(m_buffer.size());
    // Handling the message can itself drop the connection, for example when a reply overflows the
    // queue.
    if (!m_dropped) {
        read_next();
    }
}

void WebSocketSession::deliver(OutgoingFrame frame) {
    // Runs at once when already on the executor, so a caller must not hold the hub's mutex: an
    // overflow leads through drop to detach.
    net::dispatch(m_ws.get_executor(),
                  [self = shared_from_this(), frame = std::move(frame)]() mutable {
                      self->enqueue(std::move(frame));
                  });
}

void WebSocketSession::disconnect() {
    net::post(m_ws.get_executor(), [self = shared_from_this()] { self->drop(); });
}

void WebSocketSession::end_channel(const std::string& topic) {
    net::post(m_ws.get_executor(), [self = shared_from_this(), topic] {
        // The channels do not exist until the handshake completes.
        if (self->m_channels && !self->m_dropped) {
            self->m_channels->end_channel(topic);
        }
    });
}

void WebSocketSession::enqueue(OutgoingFrame frame) {
    if (m_dropped) {
        return;
    }
    // The frame being written still counts. With 16,777,000 bytes queued, 216 more fit the
    // 16,777,216 limit and 217 drop the client.
    if (m_queue.size() >= max_queued_frames ||
        m_queued_bytes + frame.bytes.size() > max_queued_bytes) {
        drop();
        return;
    }
    m_queued_bytes += frame.bytes.size();
    m_queue.push_back(std::move(frame));
    // A size of one means that no write was running; otherwise on_write continues the chain.
    if (m_queue.size() == 1) {
        write_next();
    }
}

void WebSocketSession::write_next() {
    const OutgoingFrame& frame = m_queue.front();
    m_ws.text(frame.kind == OutgoingFrame::Kind::Text);
    // The buffer is not copied, so the frame stays at the front of the queue until on_write;
    // adding to a deque's end does not move it.
    m_ws.async_write(net::buffer(frame.bytes),
                     beast::bind_front_handler(&WebSocketSession::on_write, shared_from_this()));
}

void WebSocketSession::on_write(beast::error_code error, std::size_t) {
    if (error) {
        drop();
        return;
    }
    if (m_queue.empty()) {
        return;
    }
    m_queued_bytes -= m_queue.front().bytes.size();
    m_queue.pop_front();
    if (!m_queue.empty() && !m_dropped) {
        write_next();
    }
}

// Ends the connection at once, without a closing handshake: used for failures, for a client
// that fell too far behind and for the "drop every connection" fault, which must look to the
// client like a lost network.
void WebSocketSession::drop() {
    if (m_dropped) {
        return;
    }
    // Set first, because the operations cancelled by the close report errors that call drop again.
    // The queue is not cleared, as a pending write may still be using its front frame.
    m_dropped = true;
    m_hub->detach(this);
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(m_ws).close();
}

} // namespace lumvo::backend::realtime

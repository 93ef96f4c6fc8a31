#pragma once

#include "channel_session.hpp"
#include "realtime_hub.hpp"
#include "subscriber.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <cstddef>
#include <deque>
#include <memory>

namespace lumvo::backend::realtime {

// One realtime WebSocket connection. Reads run one at a time on the stream's executor; frames
// for the client wait in this connection's own queue, which is bounded: a client that does
// not read fast enough is disconnected rather than allowed to grow memory or delay others.
class WebSocketSession : public Subscriber, public std::enable_shared_from_this<WebSocketSession> {
  public:
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    static constexpr std::size_t max_queued_frames = 4096;
    static constexpr std::size_t max_queued_bytes = 16 * 1024 * 1024;

    WebSocketSession(TlsStream&& stream, std::shared_ptr<RealtimeHub> hub);
    ~WebSocketSession() override;

    // Completes the upgrade that `request` asked for, then serves the connection.
    void run(boost::beast::http::request<boost::beast::http::string_body> request);

    void deliver(OutgoingFrame frame) override;
    void disconnect() override;
    void end_channel(const std::string& topic) override;

  private:
    void on_accept(boost::beast::error_code error);
    void read_next();
    void on_read(boost::beast::error_code error, std::size_t bytes);
    void enqueue(OutgoingFrame frame);
    void write_next();
    void on_write(boost::beast::error_code error, std::size_t bytes);
    void drop();

    boost::beast::websocket::stream<TlsStream> m_ws;
    std::shared_ptr<RealtimeHub> m_hub;
    std::unique_ptr<ChannelSession> m_channels;
    boost::beast::flat_buffer m_buffer;
    std::deque<OutgoingFrame> m_queue;
    std::size_t m_queued_bytes = 0;
    bool m_dropped = false;
};

} // namespace lumvo::backend::realtime

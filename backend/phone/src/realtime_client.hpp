#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <lumvo_server/result.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace lumvo::phone {

// A realtime connection as a phone's client library holds it: channel joins with text
// frames, broadcasts as binary frames of kind 3, heartbeats. Everything runs on the calling
// thread; incoming frames are read whenever the phone waits.
class RealtimeClient {
  public:
    RealtimeClient(std::string host, std::string port, std::string ca_file);
    ~RealtimeClient();

    lumvo::Result<void> connect(const std::string& apikey);
    // Joins "realtime:<channel>" and waits for the reply; an "error" reply fails with its
    // response as text.
    lumvo::Result<void> join(const std::string& channel, const nlohmann::json& config,
                             const std::string& access_token);
    lumvo::Result<void> broadcast(const std::string& channel, const std::string& event,
                                  const nlohmann::ordered_json& payload);
    // Reads and answers nothing for `duration`, keeping the connection alive.
    lumvo::Result<void> wait_for(std::chrono::milliseconds duration);
    void close();

  private:
    using Stream =
        boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

    lumvo::Result<nlohmann::json> wait_for_reply(const std::string& ref,
                                                 std::chrono::milliseconds limit);
    lumvo::Result<void> send_text(const nlohmann::json& frame);
    void start_read();
    std::string next_ref() { return std::to_string(++m_ref); }

    std::string m_host;
    std::string m_port;
    boost::asio::io_context m_ioc;
    boost::asio::ssl::context m_tls;
    std::unique_ptr<Stream> m_ws;
    boost::beast::flat_buffer m_buffer;
    std::deque<nlohmann::json> m_incoming;
    boost::beast::error_code m_read_error;
    bool m_reading = false;
    std::map<std::string, std::string> m_join_refs;
    long m_ref = 0;
    std::chrono::steady_clock::time_point m_last_heartbeat;
};

} // namespace lumvo::phone

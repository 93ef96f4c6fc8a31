/*
 * Holds one WebSocket over TLS to a realtime server and offers it through blocking calls. connect
 * has to succeed before join, broadcast or wait_for, which use m_ws without testing it. Writes are
 * synchronous, while a single asynchronous read fills m_incoming and moves forward only while one
 * of the waiting methods runs m_ioc. Each request takes a fresh number from next_ref, and
 * wait_for_reply finds its answer by that number.
 */
#include "realtime_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>

namespace lumvo::phone {
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using nlohmann::json;

namespace {
constexpr auto reply_timeout = std::chrono::seconds(10);
constexpr auto heartbeat_interval = std::chrono::seconds(25);
} // namespace

RealtimeClient::RealtimeClient(std::string host, std::string port, std::string ca_file)
    : m_host(std::move(host)), m_port(std::move(port)), m_tls(ssl::context::tls_client) {
    // The given file adds to the system's authorities and does not replace them. Its load error is
    // dropped here, so a file that does not load shows up only when the handshake meets a
    // certificate nobody vouches for.
    m_tls.set_default_verify_paths();
    if (!ca_file.empty()) {
        beast::error_code ignored;
        m_tls.load_verify_file(ca_file, ignored);
    }
    m_tls.set_verify_mode(ssl::verify_peer);
}

RealtimeClient::~RealtimeClient() {
    close();
}

lumvo::Result<void> RealtimeClient::connect(const std::string& apikey) {
    try {
        net::ip::tcp::resolver resolver(m_ioc);
        m_ws = std::make_unique<Stream>(m_ioc, m_tls);
        auto& tcp = beast::get_lowest_layer(*m_ws);
        tcp.expires_after(std::chrono::seconds(10));
        tcp.connect(resolver.resolve(m_host, m_port));
        auto& tls = m_ws->next_layer();
        // The server name has to be set before the handshake, because it travels in the first TLS
        // message and lets a server with several certificates pick the right one.
        if (!SSL_set_tlsext_host_name(tls.native_handle(), m_host.c_str())) {
            return lumvo::make_error("could not set the TLS server name");
        }
        // verify_peer alone accepts a valid chain for any host; this callback also ties the
        // certificate to m_host.
        tls.set_verify_callback(ssl::host_name_verification(m_host));
        tls.handshake(ssl::stream_base::client);
        // The WebSocket stream keeps its own timers, so the timer of the TCP layer is switched off
        // before they take over.
        tcp.expires_never();
        m_ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // Version 2.0.0 of the protocol selects frames written as arrays of join ref, ref, topic,
        // event and payload, the shape that join sends and wait_for_reply takes apart.
        m_ws->handshake(m_host + ":" + m_port,
                        "/realtime/v1/websocket?apikey=" + apikey + "&vsn=2.0.0");
        m_last_heartbeat = std::chrono::steady_clock::now();
        return lumvo::ok();
    } catch (const std::exception& error) {
        return lumvo::make_error(std::string("realtime connection failed: ") + error.what());
    }
}

lumvo::Result<void> RealtimeClient::send_text(const json& frame) {
    beast::error_code error;
    m_ws->text(true);
    m_ws->write(net::buffer(frame.dump()), error);
    if (error) {
        return lumvo::make_error("realtime write failed: " + error.message());
    }
    return lumvo::ok();
}

void RealtimeClient::start_read() {
    // A stream allows only one read at a time, so a second call while one is pending does nothing.
    // After an error no new read starts, and the waiting methods report m_read_error.
    if (m_reading || m_read_error) {
        return;
    }
    m_reading = true;
    m_ws->async_read(m_buffer, [this](beast::error_code error, std::size_t) {
        m_reading = false;
        if (error) {
            m_read_error = error;
            return;
        }
        // Binary messages are dropped. Text that is not JSON is dropped too: parsing runs without
        // exceptions and yields a discarded value instead.
        if (m_ws->got_text()) {
            json frame = json::parse(beast::buffers_to_string(m_buffer.data()), nullptr, false);
            if (!frame.is_discarded()) {
                m_incoming.push_back(std::move(frame));
            }
        }
        // async_read appends to the buffer, so the message must be consumed after parsing and
        // before the next read, or the next one would be parsed together with it.
        m_buffer.consume(m_buffer.size());
        start_read();
    });
}

// Runs the connection in slices of 20 ms until the reply with this ref turns up. Other frames
// taken from the queue on the way are lost. The queue is searched before m_read_error is tested,
// so a reply that came in just before the connection broke still counts.
lumvo::Result<json> RealtimeClient::wait_for_reply(const std::string& ref,
                                                   std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        start_read();
        // An io_context that ran out of work stays stopped, and run_for would return at once
        // without this restart.
        m_ioc.restart();
        m_ioc.run_for(std::chrono::milliseconds(20));
        while (!m_incoming.empty()) {
            json frame = std::move(m_incoming.front());
            m_incoming.pop_front();
            if (frame.is_array() && frame.size() == 5 && frame[3] == "phx_reply" &&
                frame[1] == ref) {
                return frame[4];
            }
        }
        if (m_read_error) {
            return lumvo::make_error("realtime connection lost: " + m_read_error.message());
        }
    }
    return lumvo::make_error("no realtime reply in time");
}

lumvo::Result<void> RealtimeClient::join(const std::string& channel, const json& config,
                                         const std::string& access_token) {
    const std::string topic = "realtime:" + channel;
    const std::string ref = next_ref();
    json payload = {{"config", config}};
    if (!access_token.empty()) {
        payload["access_token"] = access_token;
    }
    // The join's own ref doubles as the channel's join ref. With a counter at 0, the frame starts
    // with "1", "1" and the topic, and the reply must carry "1" in its second place.
    LUMVO_TRY_VOID(send_text(json::array({ref, ref, topic, "phx_join", payload})));
    LUMVO_TRY(reply, wait_for_reply(ref, reply_timeout));
    if (reply.value("status", "") != "ok") {
        return lumvo::make_error("join refused: " + reply.dump());
    }
    // Stored only after an "ok", so a refused join leaves no new ref for broadcast to use.
    m_join_refs[topic] = ref;
    return lumvo::ok();
}

lumvo::Result<void> RealtimeClient::broadcast(const std::string& channel, const std::string& event,
                                              const nlohmann::ordered_json& payload) {
    const std::string topic = "realtime:" + channel;
    const std::string join_ref = m_join_refs.count(topic) ? m_join_refs[topic] : "";
    const std::string ref = next_ref();
    const std::string body = payload.dump();
    // Each length is sent as a single byte, which holds 255 at most.
    if (join_ref.size() > 255 || ref.size() > 255 || topic.size() > 255 || event.size() > 255) {
        return lumvo::make_error("broadcast header field longer than 255 bytes");
    }
    // Seven header bytes come first, then the four texts, then the body, which runs to the end of
    // the frame and so needs no length. Join ref "1", ref "2", a topic of 13 bytes and an event of
    // 4 give lengths 1, 1, 13 and 4, and the body starts at byte 7 + 19 = 26.
    std::string frame{char(3),
                      static_cast<char>(join_ref.size()),
                      static_cast<char>(ref.size()),
                      static_cast<char>(topic.size()),
                      static_cast<char>(event.size()),
                      char(0),
                      char(1)};
    frame += join_ref + ref + topic + event + body;
    beast::error_code error;
    m_ws->binary(true);
    m_ws->write(net::buffer(frame), error);
    if (error) {
        return lumvo::make_error("realtime write failed: " + error.message());
    }
    return lumvo::ok();
}

lumvo::Result<void> RealtimeClient::wait_for(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        // The time is measured from connect or the last heartbeat, not from the start of this
        // call, so many short waits still add up to one heartbeat per 25 seconds. None is sent
        // between calls.
        if (std::chrono::steady_clock::now() - m_last_heartbeat >= heartbeat_interval) {
            m_last_heartbeat = std::chrono::steady_clock::now();
            LUMVO_TRY_VOID(send_text(
                json::array({nullptr, next_ref(), "phoenix", "heartbeat", json::object()})));
        }
        start_read();
        m_ioc.restart();
        // The slice never outlasts the deadline: with 30 ms left it runs for 30 ms, not 100.
        m_ioc.run_for(std::min<std::chrono::steady_clock::duration>(
            deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
        // Nobody waits for these frames, heartbeat replies included; clearing them keeps the queue
        // from growing.
        m_incoming.clear();
        if (m_read_error) {
            return lumvo::make_error("realtime connection lost: " + m_read_error.message());
        }
    }
    return lumvo::ok();
}

void RealtimeClient::close() {
    if (!m_ws) {
        return;
    }
    beast::error_code ignored;
    // Closing the socket cancels the pending read. Its handler uses this object's members, so poll
    // lets it run before the stream is destroyed.
    beast::get_lowest_layer(*m_ws).close();
    m_ioc.restart();
    m_ioc.poll();
    m_ws.reset();
}

} // namespace lumvo::phone

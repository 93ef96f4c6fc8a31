#pragma once

#include "phoenix_frames.hpp"
#include "realtime_hub.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumvo::backend::realtime {

// The channel protocol of one connection: joins, leaves, heartbeats, token pushes and client
// broadcasts. It knows nothing of sockets; frames arrive through on_text/on_binary (one at a
// time, in order) and replies leave through the connection's Subscriber.
class ChannelSession {
  public:
    ChannelSession(RealtimeHub& hub, std::weak_ptr<Subscriber> connection);
    ~ChannelSession();
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;

    void on_text(std::string_view text);
    void on_binary(std::string_view bytes);
    // Leaves a joined channel on the server's side and tells the client with phx_close.
    void end_channel(const std::string& topic);

  private:
    struct Joined {
        std::string join_ref;
        bool is_private = false;
        bool ack = false;
    };

    void log_frame(std::string_view opcode, std::size_t size,
                   const lumvo::Result<PhoenixMessage>& message) const;
    void handle(const PhoenixMessage& message);
    void handle_join(const PhoenixMessage& message);
    void handle_leave(const PhoenixMessage& message);
    void handle_access_token(const PhoenixMessage& message, const Joined& joined);
    void handle_broadcast(const PhoenixMessage& message, const Joined& joined);
    void reply(const PhoenixMessage& request, std::string_view status,
               nlohmann::ordered_json response);
    void push(const std::string& topic, const std::string& join_ref, std::string event,
              nlohmann::ordered_json payload);

    RealtimeHub& m_hub;
    std::weak_ptr<Subscriber> m_connection;
    const Subscriber* m_key = nullptr;
    std::map<std::string, Joined> m_joined;
};

} // namespace lumvo::backend::realtime

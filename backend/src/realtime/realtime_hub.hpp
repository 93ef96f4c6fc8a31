#pragma once

#include "postgres_changes.hpp"
#include "realtime_authority.hpp"
#include "realtime_controls.hpp"
#include "subscriber.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumvo::backend::realtime {

// One channel joined by one connection.
struct Membership {
    std::string topic; // "realtime:" + channel name
    std::string join_ref;
    bool self_delivery = false;
    bool is_private = false;
    std::vector<PostgresBinding> bindings;
    // The owner of the token the connection last presented on this channel; empty when that
    // token was missing or not valid.
    std::string user_id;
    std::int64_t token_expires_at = 0;
    // That token itself, so the channel can be checked again when a session ends.
    std::string access_token;
};

// Holds every live connection and every joined channel. Senders copy the recipients under the
// lock and deliver outside it, so a slow connection never holds the lock or another sender.
class RealtimeHub {
  public:
    // Receives every frame a client sends, as a JSON record, for the request log (built in
    // the log's own JSON type, so it is moved in rather than converted).
    using FrameLog = std::function<void(nlohmann::json)>;

    explicit RealtimeHub(const RealtimeAuthority& authority, FrameLog frame_log = {});

    const RealtimeAuthority& authority() const { return m_authority; }
    RealtimeControls& controls() { return m_controls; }
    std::int64_t next_binding_id() { return m_next_binding_id++; }
    void log_frame(nlohmann::json record) const {
        if (m_frame_log) {
            m_frame_log(std::move(record));
        }
    }

    void attach(const std::shared_ptr<Subscriber>& connection);
    // Forgets the connection and all its channels.
    void detach(const Subscriber* connection);

    // Adds the channel, replacing an earlier join of the same topic by the same connection.
    void join(const std::shared_ptr<Subscriber>& connection, Membership membership);
    void leave(const Subscriber* connection, const std::string& topic);
    void update_token(const Subscriber* connection, const std::string& topic, std::string user_id,
                      std::int64_t expires_at, std::string access_token);

    // A session of `user_id` ended: every private channel and every row-notice subscription
    // that the account's token admitted is checked again, and ended when that token no longer
    // admits it.
    void recheck_sessions(std::string_view user_id);

    // Delivers a broadcast to every member of the topic; the sender (null for the HTTP route and
    // the server's own wake-ups) gets it back only when it joined with self-delivery.
    void broadcast(const std::string& topic, const std::string& event,
                   const nlohmann::ordered_json& payload, const Subscriber* sender);

    // Notifies the listeners of a new `transfers` row whose token owns the receiving device.
    // `receiver_owner` is the account the row was stored for, which the insert checked owns
    // the receiving device, so no listener needs the database.
    void notify_transfer_inserted(const nlohmann::ordered_json& row,
                                  std::string_view receiver_owner);

    void disconnect_all();

    std::size_t connection_count() const;

  private:
    struct Member {
        std::weak_ptr<Subscriber> connection;
        const Subscriber* key = nullptr;
        Membership membership;
    };

    const RealtimeAuthority& m_authority;
    FrameLog m_frame_log;
    RealtimeControls m_controls;
    std::atomic<std::int64_t> m_next_binding_id{1000};

    mutable std::mutex m_mutex;
    std::map<const Subscriber*, std::weak_ptr<Subscriber>> m_connections;
    std::map<std::string, std::vector<Member>> m_topics;
};

} // namespace lumvo::backend::realtime

/*
 * Keeps two maps behind one mutex, live connections and the members of each topic, and turns
 * events into frames for those members. Connections are held as weak pointers, so the hub does not
 * keep a closed session alive; the raw pointer beside each one is just an identity to compare. The
 * sending methods share one pattern: copy what they need under the lock, release it, then call the
 * subscribers. That order matters because a subscriber may call back into detach, which takes the
 * same non-recursive mutex.
 */
#include "realtime_hub.hpp"

#include "phoenix_frames.hpp"
#include "util/clock.hpp"

#include <algorithm>
#include <chrono>

namespace lumvo::backend::realtime {

using json = nlohmann::ordered_json;

// The authority is kept by reference and must outlive the hub. It is not called here, so a caller
// may pass an object that is still being constructed. An empty frame_log is allowed and turns
// frame logging off.
RealtimeHub::RealtimeHub(const RealtimeAuthority& authority, FrameLog frame_log)
    : m_authority(authority), m_frame_log(std::move(frame_log)) {}

void RealtimeHub::attach(const std::shared_ptr<Subscriber>& connection) {
    std::lock_guard lock(m_mutex);
    m_connections[connection.get()] = connection;
}

void RealtimeHub::detach(const Subscriber* connection) {
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
    for (auto it = m_topics.begin(); it != m_topics.end();) {
        auto& members = it->second;
        std::erase_if(members, [&](const Member& m) { return m.key == connection; });
        // A topic goes away with its last member, here as in leave, so the map does not fill with
        // abandoned channel names. erase returns the next iterator, which keeps the loop valid
        // after a removal.
        it = members.empty() ? m_topics.erase(it) : std::next(it);
    }
}

void RealtimeHub::join(const std::shared_ptr<Subscriber>& connection, Membership membership) {
    std::lock_guard lock(m_mutex);
    // The topic is read as the map key before the membership is moved into the new member.
    // Removing the old entry first keeps one membership per connection and topic, so a rejoin
    // replaces join_ref and bindings instead of doubling deliveries.
    auto& members = m_topics[membership.topic];
    std::erase_if(members, [&](const Member& m) { return m.key == connection.get(); });
    members.push_back(Member{connection, connection.get(), std::move(membership)});
}

void RealtimeHub::leave(const Subscriber* connection, const std::string& topic) {
    std::lock_guard lock(m_mutex);
    auto it = m_topics.find(topic);
    if (it == m_topics.end()) {
        return;
    }
    std::erase_if(it->second, [&](const Member& m) { return m.key == connection; });
    if (it->second.empty()) {
        m_topics.erase(it);
    }
}

void RealtimeHub::update_token(const Subscriber* connection, const std::string& topic,
                               std::string user_id, std::int64_t expires_at,
                               std::string access_token) {
    std::lock_guard lock(m_mutex);
    auto it = m_topics.find(topic);
    if (it == m_topics.end()) {
        return;
    }
    // A topic or connection that is not joined leaves everything unchanged. Only the token fields
    // are replaced; join_ref, bindings and the privacy flag stay as they were at join time.
    for (auto& member : it->second) {
        if (member.key == connection) {
            member.membership.user_id = user_id;
            member.membership.token_expires_at = expires_at;
            member.membership.access_token = access_token;
        }
    }
}

void RealtimeHub::broadcast(const std::string& topic, const std::string& event, const json& payload,
                            const Subscriber* sender) {
    struct Recipient {
        std::shared_ptr<Subscriber> connection;
        std::string join_ref;
    };
    // Strong pointers taken here keep the recipients alive after the lock is released. A member
    // that leaves in between can still receive this one frame.
    std::vector<Recipient> recipients;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_topics.find(topic);
        if (it == m_topics.end()) {
            return;
        }
        recipients.reserve(it->second.size());
        for (const auto& member : it->second) {
            if (member.key == sender && !member.membership.self_delivery) {
                continue;
            }
            if (auto connection = member.connection.lock()) {
                recipients.push_back({std::move(connection), member.membership.join_ref});
            }
        }
    }
    if (m_controls.binary_broadcasts()) {
        // The binary frame carries no join_ref, so one encoding serves all recipients. When the
        // event cannot be encoded, nobody receives it; there is no fallback to text.
        auto frame = encode_server_broadcast(topic, event, payload);
        if (!frame.has_value()) {
            return;
        }
        for (auto& recipient : recipients) {
            recipient.connection->deliver({OutgoingFrame::Kind::Binary, frame.value()});
        }
        return;
    }
    PhoenixMessage message;
    message.ref = std::nullopt;
    message.topic = topic;
    message.event = "broadcast";
    message.payload = {{"type", "broadcast"}, {"event", event}, {"payload", payload}};
    for (auto& recipient : recipients) {
        // The text form names each recipient's own join_ref, so it is encoded again for each of
        // them.
        message.join_ref = recipient.join_ref;
        recipient.connection->deliver({OutgoingFrame::Kind::Text, encode_text_frame(message)});
    }
}

void RealtimeHub::notify_transfer_inserted(const json& row, std::string_view receiver_owner) {
    struct Candidate {
        std::shared_ptr<Subscriber> connection;
        Membership membership;
        std::vector<std::int64_t> ids;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [topic, members] : m_topics) {
            for (const auto& member : members) {
                // All matching bindings of one membership go into a single message: if bindings
                // 1000 and 1001 both match the row, the listener gets one notice with ids 1000 and
                // 1001.
                std::vector<std::int64_t> ids;
                for (const auto& binding : member.membership.bindings) {
                    if (binding_matches_insert(binding, row)) {
                        ids.push_back(binding.id);
                    }
                }
                if (ids.empty()) {
                    continue;
                }
                if (auto connection = member.connection.lock()) {
                    // The membership is copied, so a token update after this point does not affect
                    // the check below.
                    candidates.push_back(
                        {std::move(connection), member.membership, std::move(ids)});
                }
            }
        }
    }
    if (candidates.empty()) {
        return;
    }
    const std::int64_t now = unix_seconds(std::chrono::system_clock::now());
    const std::string commit_timestamp = iso8601_ms(std::chrono::system_clock::now());
    // Row rules: only a listener signed in as the owner of the receiving device may see the row.
    for (auto& candidate : candidates) {
        const auto& user = candidate.membership.user_id;
        // A token counts as expired in its final second: with now at 500, an expiry of 500 is
        // skipped and 501 passes. The empty test keeps listeners without a valid token out even if
        // receiver_owner were empty.
        if (user.empty() || candidate.membership.token_expires_at <= now ||
            user != receiver_owner) {
            continue;
        }
        PhoenixMessage message;
        message.join_ref = candidate.membership.join_ref;
        message.topic = candidate.membership.topic;
        message.event = "postgres_changes";
        message.payload = transfer_insert_notice(row, candidate.ids, commit_timestamp);
        candidate.connection->deliver({OutgoingFrame::Kind::Text, encode_text_frame(message)});
    }
}

void RealtimeHub::recheck_sessions(std::string_view user_id) {
    struct Admitted {
        std::shared_ptr<Subscriber> connection;
        std::string topic;
        std::string access_token;
    };
    std::vector<Admitted> admitted;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [topic, members] : m_topics) {
            for (const auto& member : members) {
                const auto& m = member.membership;
                // Public channels without bindings are left joined. The rest are selected by the
                // account stored with the membership.
                if (m.user_id != user_id || (!m.is_private && m.bindings.empty())) {
                    continue;
                }
                if (auto connection = member.connection.lock()) {
                    admitted.push_back({std::move(connection), topic, m.access_token});
                }
            }
        }
    }
    // Checked outside the lock: the check reads the store.
    for (auto& entry : admitted) {
        // Each membership is judged by its own token, so one connection can lose one channel and
        // keep another.
        if (!m_authority.verify_access_token(entry.access_token)) {
            entry.connection->end_channel(entry.topic);
        }
    }
}

void RealtimeHub::disconnect_all() {
    // Collected first because disconnecting leads to detach, which changes the map being walked
    // and needs the mutex.
    std::vector<std::shared_ptr<Subscriber>> connections;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, weak] : m_connections) {
            if (auto connection = weak.lock()) {
                connections.push_back(std::move(connection));
            }
        }
    }
    for (auto& connection : connections) {
        connection->disconnect();
    }
}

std::size_t RealtimeHub::connection_count() const {
    std::lock_guard lock(m_mutex);
    // Counts attached entries without testing the weak pointers, so the number falls on detach.
    return m_connections.size();
}

} // namespace lumvo::backend::realtime

// The channel protocol of the realtime service without sockets: a recording connection
// stands in for the WebSocket, a table of tokens for the account rules.

#include "realtime/channel_session.hpp"
#include "realtime/http_broadcast.hpp"
#include "realtime/phoenix_frames.hpp"
#include "util/bounded_json.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace lumvo::backend::realtime {
namespace {

using json = nlohmann::ordered_json;

std::int64_t in_one_hour() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           3600;
}

class FakeAuthority : public RealtimeAuthority {
  public:
    std::map<std::string, TokenOwner, std::less<>> tokens;

    std::optional<TokenOwner> verify_access_token(std::string_view token) const override {
        auto it = tokens.find(token);
        return it == tokens.end() ? std::nullopt : std::optional<TokenOwner>(it->second);
    }
};

class RecordingConnection : public Subscriber {
  public:
    std::vector<OutgoingFrame> frames;
    bool disconnected = false;
    ChannelSession* channels = nullptr;
    void deliver(OutgoingFrame frame) override { frames.push_back(std::move(frame)); }
    void disconnect() override { disconnected = true; }
    void end_channel(const std::string& topic) override {
        if (channels) {
            channels->end_channel(topic);
        }
    }

    std::vector<PhoenixMessage> texts() const {
        std::vector<PhoenixMessage> out;
        for (const auto& frame : frames) {
            if (frame.kind == OutgoingFrame::Kind::Text) {
                out.push_back(parse_text_frame(frame.bytes).value());
            }
        }
        return out;
    }
    std::vector<PhoenixMessage> texts_with_event(std::string_view event) const {
        std::vector<PhoenixMessage> out;
        for (auto& message : texts()) {
            if (message.event == event) {
                out.push_back(message);
            }
        }
        return out;
    }
};

// A connection with its protocol state, as the WebSocket session pairs them.
struct Client {
    std::shared_ptr<RecordingConnection> connection = std::make_shared<RecordingConnection>();
    std::unique_ptr<ChannelSession> channels;
    int next_ref = 1;

    explicit Client(RealtimeHub& hub) {
        hub.attach(connection);
        channels = std::make_unique<ChannelSession>(hub, connection);
        connection->channels = channels.get();
    }

    std::string send(const std::optional<std::string>& join_ref, const std::string& topic,
                     const std::string& event, json payload) {
        const std::string ref = std::to_string(next_ref++);
        channels->on_text(json::array({join_ref ? json(*join_ref) : json(nullptr), ref, topic,
                                       event, std::move(payload)})
                              .dump());
        return ref;
    }

    // Joins and answers the reply's payload.
    json join(const std::string& topic, json config, std::optional<std::string> token) {
        json payload = {{"config", std::move(config)}};
        if (token) {
            payload["access_token"] = *token;
        }
        const std::string ref = std::to_string(next_ref);
        send(ref, topic, "phx_join", payload);
        for (auto& reply : connection->texts_with_event("phx_reply")) {
            if (reply.ref == ref) {
                return reply.payload;
            }
        }
        return nullptr;
    }
};

json presence_config() {
    return {{"broadcast", {{"ack", false}, {"self", true}}}, {"private", true}};
}

json inbox_config(const std::string& device) {
    return {{"broadcast", {{"ack", false}, {"self", false}}},
            {"private", false},
            {"postgres_changes", json::array({{{"event", "INSERT"},
                                               {"schema", "public"},
                                               {"table", "transfers"},
                                               {"filter", "receiver_device_id=eq." + device}}})}};
}

class RealtimeProtocolTest : public ::testing::Test {
  protected:
    RealtimeProtocolTest() {
        authority.tokens["token-alice"] = {"alice", in_one_hour()};
        authority.tokens["token-bob"] = {"bob", in_one_hour()};
        authority.tokens["token-alice-expired"] = {"alice", 1};
    }
    FakeAuthority authority;
    RealtimeHub hub{authority};
};

TEST(PhoenixFrames, ClientBroadcastFramesAreReadByteByByte) {
    const std::string topic = "realtime:account_presence:u1";
    std::string frame;
    frame += char(3);
    frame += char(1);
    frame += char(2);
    frame += char(topic.size());
    frame += char(5);
    frame += char(0);
    frame += char(1);
    frame += "4" + std::string("12") + topic + "pulse";
    frame += R"({"device_id":"d","at":"2025-01-31T09:05:07.123Z"})";

    auto message = parse_client_broadcast(frame);
    ASSERT_TRUE(message.has_value()) << message.error().message;
    EXPECT_EQ(message.value().join_ref, "4");
    EXPECT_EQ(message.value().ref, "12");
    EXPECT_EQ(message.value().topic, topic);
    EXPECT_EQ(message.value().event, "broadcast");
    EXPECT_EQ(message.value().payload,
              json({{"type", "broadcast"},
                    {"event", "pulse"},
                    {"payload", {{"device_id", "d"}, {"at", "2025-01-31T09:05:07.123Z"}}}}));

    struct Broken {
        const char* name;
        std::string bytes;
    };
    std::string raw = frame;
    raw[6] = 0;
    const Broken broken[] = {
        {"empty", ""},
        {"header only, lengths beyond the end", frame.substr(0, 9)},
        {"kind 4 is the server's", std::string(1, char(4)) + frame.substr(1)},
        {"raw payload", raw},
        {"payload not JSON", frame.substr(0, frame.size() - 1)},
    };
    for (const auto& c : broken) {
        EXPECT_FALSE(parse_client_broadcast(c.bytes).has_value()) << c.name;
    }
}

TEST(PhoenixFrames, ServerBroadcastFrameLayout) {
    auto frame = encode_server_broadcast("realtime:pair:x", "pairing", json{{"e", "ready"}});
    ASSERT_TRUE(frame.has_value());
    const std::string expected = std::string{char(4), char(15), char(7), char(0), char(1)} +
                                 "realtime:pair:xpairing" + R"({"e":"ready"})";
    EXPECT_EQ(frame.value(), expected);
    EXPECT_FALSE(encode_server_broadcast(std::string(256, 't'), "e", json::object()).has_value());
}

TEST(PhoenixFrames, TextFramesMustBeFiveMemberArrays) {
    for (const char* text : {"", "{}", "[1,2,3,4]", R"([null,"1",5,"e",{}])",
                             R"([7,"1","t","e",{}])", "[null,null,\"t\",\"e\",{}"}) {
        EXPECT_FALSE(parse_text_frame(text).has_value()) << text;
    }
    auto ok = parse_text_frame(R"([null,"3","phoenix","heartbeat",{}])");
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(ok.value().join_ref.has_value());
    EXPECT_EQ(encode_text_frame(ok.value()), R"([null,"3","phoenix","heartbeat",{}])");
}

TEST_F(RealtimeProtocolTest, PresenceJoinNeedsThatAccountsValidTokenOnAPrivateChannel) {
    struct Case {
        const char* name;
        json config;
        std::optional<std::string> token;
        const char* status;
    };
    json public_config = presence_config();
    public_config["private"] = false;
    const Case cases[] = {
        {"own token", presence_config(), "token-alice", "ok"},
        {"other account's token", presence_config(), "token-bob", "error"},
        {"expired or unknown token", presence_config(), "token-nobody", "error"},
        {"no token", presence_config(), std::nullopt, "error"},
        {"joined as public", public_config, "token-alice", "error"},
    };
    for (const auto& c : cases) {
        Client client(hub);
        json reply = client.join("realtime:account_presence:alice", c.config, c.token);
        EXPECT_EQ(reply["status"], c.status) << c.name << ": " << reply.dump();
        if (std::string(c.status) == "error") {
            EXPECT_TRUE(reply["response"]["reason"].is_string()) << c.name;
        }
    }
}

TEST_F(RealtimeProtocolTest, BroadcastsReachOtherMembersAndTheSenderOnlyWithSelfDelivery) {
    for (bool self : {true, false}) {
        Client sender(hub);
        Client other(hub);
        json config = {{"broadcast", {{"self", self}}}};
        ASSERT_EQ(sender.join("realtime:pair:p1", config, std::nullopt)["status"], "ok");
        ASSERT_EQ(other.join("realtime:pair:p1", json::object(), std::nullopt)["status"], "ok");
        // The serializer's binary push, as a browser client sends it.
        const std::string topic = "realtime:pair:p1";
        std::string frame{char(3), char(1), char(2), char(topic.size()), char(7), char(0), char(1)};
        frame += "1" + std::string("99") + topic + "pairing" + R"({"e":"paired"})";
        sender.channels->on_binary(frame);

        auto received = other.connection->texts_with_event("broadcast");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].join_ref, "1");
        EXPECT_EQ(received[0].payload["event"], "pairing");
        EXPECT_EQ(received[0].payload["payload"]["e"], "paired");
        EXPECT_EQ(sender.connection->texts_with_event("broadcast").size(), self ? 1u : 0u);
        sender.send("1", topic, "phx_leave", json::object());
        other.send("1", topic, "phx_leave", json::object());
    }
}

TEST_F(RealtimeProtocolTest, ServerBroadcastsCanBeBinaryFramesOfKindFour) {
    Client listener(hub);
    ASSERT_EQ(listener.join("realtime:pair:p2", json::object(), std::nullopt)["status"], "ok");
    hub.controls().set_binary_broadcasts(true);
    hub.broadcast("realtime:pair:p2", "pairing", {{"e", "ready"}}, nullptr);
    ASSERT_EQ(listener.connection->frames.size(), 2u);
    EXPECT_EQ(listener.connection->frames[1].kind, OutgoingFrame::Kind::Binary);
    EXPECT_EQ(listener.connection->frames[1].bytes,
              encode_server_broadcast("realtime:pair:p2", "pairing", {{"e", "ready"}}).value());
}

TEST_F(RealtimeProtocolTest, InsertNoticesReachOnlyListenersWhoseTokenOwnsTheReceiver) {
    Client owner(hub);
    Client stranger(hub); // listens on Alice's device with Bob's token
    Client expired(hub);  // Alice's token, but expired
    Client other_device(hub);
    json reply = owner.join("realtime:transfers_rx_dev-a1", inbox_config("dev-a1"), "token-alice");
    ASSERT_EQ(reply["status"], "ok");
    const json bindings = reply["response"]["postgres_changes"];
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_TRUE(bindings[0]["id"].is_number_integer());
    EXPECT_NE(bindings[0]["id"], 0);
    EXPECT_EQ(bindings[0]["filter"], "receiver_device_id=eq.dev-a1");
    ASSERT_EQ(stranger.join("realtime:transfers_rx_dev-a1", inbox_config("dev-a1"),
                            "token-bob")["status"],
              "ok");
    ASSERT_EQ(expired.join("realtime:transfers_rx_dev-a1", inbox_config("dev-a1"),
                           "token-alice-expired")["status"],
              "ok");
    ASSERT_EQ(other_device.join("realtime:transfers_rx_dev-b1", inbox_config("dev-b1"),
                                "token-bob")["status"],
              "ok");

    hub.notify_transfer_inserted({{"id", "t-1"},
                                  {"receiver_device_id", "dev-a1"},
                                  {"sender_device_id", "dev-b1"},
                                  {"content", "{}"},
                                  {"file_size", 5}},
                                 "alice");

    auto notices = owner.connection->texts_with_event("postgres_changes");
    ASSERT_EQ(notices.size(), 1u);
    const json& payload = notices[0].payload;
    EXPECT_EQ(notices[0].join_ref, "1");
    EXPECT_EQ(payload["ids"], json::array({bindings[0]["id"]}));
    EXPECT_EQ(payload["data"]["type"], "INSERT");
    EXPECT_EQ(payload["data"]["table"], "transfers");
    EXPECT_EQ(payload["data"]["record"]["id"], "t-1");
    bool id_column_is_uuid = false;
    for (const auto& column : payload["data"]["columns"]) {
        id_column_is_uuid |= column["name"] == "id" && column["type"] == "uuid";
    }
    EXPECT_TRUE(id_column_is_uuid);
    EXPECT_TRUE(stranger.connection->texts_with_event("postgres_changes").empty());
    EXPECT_TRUE(expired.connection->texts_with_event("postgres_changes").empty());
    EXPECT_TRUE(other_device.connection->texts_with_event("postgres_changes").empty());
}

TEST_F(RealtimeProtocolTest, JoinFaultsAndHeartbeatSwitch) {
    Client client(hub);
    hub.controls().set_join_fault(RealtimeControls::JoinFault::Refuse, "realtime:pair:");
    EXPECT_EQ(client.join("realtime:pair:x", json::object(), std::nullopt)["status"], "error");
    EXPECT_EQ(client.join("realtime:transfers_rx_dev-a1", inbox_config("dev-a1"),
                          "token-alice")["status"],
              "ok");
    hub.controls().set_join_fault(RealtimeControls::JoinFault::Refuse, std::nullopt);

    hub.controls().set_join_fault(RealtimeControls::JoinFault::LeaveUnanswered, "");
    EXPECT_TRUE(client.join("realtime:pair:y", json::object(), std::nullopt).is_null());
    hub.controls().set_join_fault(RealtimeControls::JoinFault::LeaveUnanswered, std::nullopt);

    hub.controls().set_join_fault(RealtimeControls::JoinFault::MismatchBindings, "");
    json reply = client.join("realtime:transfers_rx_dev-a1", inbox_config("dev-a1"), "token-alice");
    ASSERT_EQ(reply["status"], "ok");
    ASSERT_TRUE(reply["response"]["postgres_changes"][0]["filter"].is_string());
    EXPECT_NE(reply["response"]["postgres_changes"][0]["filter"], "receiver_device_id=eq.dev-a1");
    hub.controls().set_join_fault(RealtimeControls::JoinFault::MismatchBindings, std::nullopt);

    const std::string ref = client.send(std::nullopt, "phoenix", "heartbeat", json::object());
    auto replies = client.connection->texts_with_event("phx_reply");
    EXPECT_EQ(replies.back().ref, ref);
    EXPECT_EQ(replies.back().payload["status"], "ok");
    hub.controls().set_heartbeats_answered(false);
    client.send(std::nullopt, "phoenix", "heartbeat", json::object());
    EXPECT_EQ(client.connection->texts_with_event("phx_reply").size(), replies.size());
}

// When a session ends, what its token admitted ends too: the presence channel and the row
// notices. Another session of the same account and public channels stay.
TEST_F(RealtimeProtocolTest, AnEndedSessionLosesItsPrivateChannelsAndRowNotices) {
    authority.tokens["token-alice-other-session"] = {"alice", in_one_hour()};
    Client revoked(hub);
    Client kept(hub);
    const std::string presence = "realtime:account_presence:alice";
    const std::string inbox = "realtime:transfers_rx_dev-a1";
    ASSERT_EQ(revoked.join(presence, presence_config(), "token-alice")["status"], "ok");
    ASSERT_EQ(revoked.join(inbox, inbox_config("dev-a1"), "token-alice")["status"], "ok");
    ASSERT_EQ(revoked.join("realtime:pair:p", json::object(), "token-alice")["status"], "ok");
    ASSERT_EQ(kept.join(presence, presence_config(), "token-alice-other-session")["status"], "ok");

    hub.recheck_sessions("alice"); // every token still admits: nothing changes
    EXPECT_TRUE(revoked.connection->texts_with_event("phx_close").empty());

    authority.tokens.erase("token-alice");
    hub.recheck_sessions("alice");
    std::set<std::string> closed;
    for (const auto& message : revoked.connection->texts_with_event("phx_close")) {
        closed.insert(message.topic);
    }
    EXPECT_EQ(closed, (std::set<std::string>{presence, inbox}));
    EXPECT_TRUE(kept.connection->texts_with_event("phx_close").empty());

    hub.broadcast(presence, "pulse", json::object(), nullptr);
    hub.broadcast("realtime:pair:p", "pairing", json::object(), nullptr);
    hub.notify_transfer_inserted({{"id", "t-1"}, {"receiver_device_id", "dev-a1"}}, "alice");
    EXPECT_EQ(revoked.connection->texts_with_event("broadcast").size(), 1u); // the pair one
    EXPECT_TRUE(revoked.connection->texts_with_event("postgres_changes").empty());
    EXPECT_EQ(kept.connection->texts_with_event("broadcast").size(), 1u);
}

TEST_F(RealtimeProtocolTest, AccessTokenPushesRecheckPrivateChannels) {
    Client client(hub);
    Client peer(hub);
    const std::string topic = "realtime:account_presence:alice";
    ASSERT_EQ(client.join(topic, presence_config(), "token-alice")["status"], "ok");
    ASSERT_EQ(peer.join(topic, presence_config(), "token-alice")["status"], "ok");

    client.send("1", topic, "access_token", {{"access_token", "token-alice"}});
    hub.broadcast(topic, "pulse", {{"device_id", "d"}}, nullptr);
    EXPECT_EQ(client.connection->texts_with_event("broadcast").size(), 1u);

    client.send("1", topic, "access_token", {{"access_token", "token-bob"}});
    auto closes = client.connection->texts_with_event("phx_close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].topic, topic);
    EXPECT_EQ(closes[0].join_ref, "1");
    hub.broadcast(topic, "device_revoked", {{"device_id", "d"}}, nullptr);
    EXPECT_EQ(client.connection->texts_with_event("broadcast").size(), 1u);
    EXPECT_EQ(peer.connection->texts_with_event("broadcast").size(), 2u);
}

TEST_F(RealtimeProtocolTest, HttpBroadcastChecksEveryMessageBeforeDeliveringAny) {
    Client member(hub);
    ASSERT_EQ(
        member.join("realtime:account_presence:alice", presence_config(), "token-alice")["status"],
        "ok");
    const json pulse = {{"topic", "account_presence:alice"},
                        {"event", "pulse"},
                        {"payload", {{"device_id", "x"}}},
                        {"private", true}};
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> token;
        unsigned status;
    };
    json public_pulse = pulse;
    public_pulse["private"] = false;
    const Case cases[] = {
        {"not JSON", "{", "token-alice", 400},
        {"no messages", R"({"messages":[]})", "token-alice", 400},
        {"no token", json{{"messages", {pulse}}}.dump(), std::nullopt, 401},
        {"other account", json{{"messages", {pulse}}}.dump(), "token-bob", 403},
        {"public message to the private channel", json{{"messages", {public_pulse}}}.dump(),
         "token-alice", 403},
        {"one good, one bad", json{{"messages", {pulse, {{"topic", 5}}}}}.dump(), "token-alice",
         400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handle_http_broadcast(hub, c.body, c.token).status, c.status) << c.name;
    }
    EXPECT_TRUE(member.connection->texts_with_event("broadcast").empty());
    EXPECT_EQ(handle_http_broadcast(hub, json{{"messages", {pulse}}}.dump(), "token-alice").status,
              202u);
    EXPECT_EQ(member.connection->texts_with_event("broadcast").size(), 1u);
}

// Only the server's row notices travel on a device's incoming-transfer channel: a client's
// broadcast there, over the socket or over HTTP, with or without the "realtime:" prefix, is
// refused and reaches nobody, while the row notice still arrives.
TEST_F(RealtimeProtocolTest, NobodyButTheServerBroadcastsOnTransferInboxes) {
    Client listener(hub);
    Client intruder(hub);
    const std::string topic = "realtime:transfers_rx_dev-a1";
    ASSERT_EQ(listener.join(topic, inbox_config("dev-a1"), "token-alice")["status"], "ok");
    ASSERT_EQ(intruder.join(topic, json{{"broadcast", {{"self", true}, {"ack", true}}}},
                            std::nullopt)["status"],
              "ok");
    const json fake_notice = {{"type", "broadcast"},
                              {"event", "postgres_changes"},
                              {"payload", {{"data", {{"type", "INSERT"}}}}}};
    const std::string ref = intruder.send(std::nullopt, topic, "broadcast", fake_notice);
    const auto replies = intruder.connection->texts_with_event("phx_reply");
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().ref, ref);
    EXPECT_EQ(replies.back().payload["status"], "error");
    for (const std::string name : {"transfers_rx_dev-a1", "realtime:transfers_rx_dev-a1"}) {
        const json message = {{"topic", name}, {"event", "postgres_changes"}, {"payload", {}}};
        EXPECT_EQ(
            handle_http_broadcast(hub, json{{"messages", {message}}}.dump(), "token-alice").status,
            403u)
            << name;
    }
    EXPECT_TRUE(listener.connection->texts_with_event("broadcast").empty());
    EXPECT_TRUE(intruder.connection->texts_with_event("broadcast").empty());

    hub.notify_transfer_inserted({{"id", "t-1"}, {"receiver_device_id", "dev-a1"}}, "alice");
    EXPECT_EQ(listener.connection->texts_with_event("postgres_changes").size(), 1u);
}

} // namespace
} // namespace lumvo::backend::realtime

namespace lumvo::backend::realtime {
namespace {

// Deep enough that copying or printing it recursively overflows a thread's stack.
std::string nested(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(BoundedJson, DepthCountsOnlyBracketsOutsideStrings) {
    struct Case {
        const char* name;
        std::string text;
        bool within;
    };
    const Case cases[] = {
        {"at the limit", nested(max_json_depth), true},
        {"one past the limit", nested(max_json_depth + 1), false},
        {"objects count too", std::string(max_json_depth + 1, '{') + "}", false},
        {"brackets in a string",
         R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true},
        {"an escaped quote does not end the string",
         R"([")" + std::string("\\\"") + std::string(max_json_depth + 1, '[') + R"("])", true},
        {"siblings do not add up", "[" + std::string(200, ' ') + "[[]],[[]],[[]]]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_depth_within(c.text), c.within) << c.name;
    }
    EXPECT_TRUE(parse_outside_json(nested(max_json_depth)).is_array());
    EXPECT_TRUE(parse_outside_json(nested(max_json_depth + 1)).is_discarded());
}

// A frame or broadcast nested far too deep is refused before anything copies, logs or
// delivers it; the connection and the channel go on working.
TEST_F(RealtimeProtocolTest, DeeplyNestedFramesAndBroadcastsAreRefused) {
    std::size_t logged = 0;
    RealtimeHub logging_hub(authority, [&](nlohmann::json record) {
        // The request log prints every record; a deep one would overflow here.
        logged += record.dump().size();
    });
    Client client(logging_hub);
    const std::string topic = "realtime:pair:0b6f4a52";
    ASSERT_EQ(client.join(topic, json{{"broadcast", {{"self", true}}}}, std::nullopt)["status"],
              "ok");
    const std::string deep = nested(400000);

    client.channels->on_text(R"([null,"9",")" + topic + R"(","broadcast",)" + deep + "]");
    std::string binary{char(3), char(0), char(0), char(topic.size()), char(5), char(0), char(1)};
    client.channels->on_binary(binary + topic + "pulse" + deep);
    const std::string http_body =
        R"({"messages":[{"topic":")" + topic + R"(","event":"e","payload":)" + deep + "}]}";
    EXPECT_EQ(handle_http_broadcast(logging_hub, http_body, std::nullopt).status, 400u);
    EXPECT_TRUE(client.connection->texts_with_event("broadcast").empty());
    EXPECT_GT(logged, 0u);

    // A payload at the limit still travels.
    const std::string payload = nested(max_json_depth - 3);
    client.channels->on_text(R"([null,"10",")" + topic +
                             R"(","broadcast",{"type":"broadcast","event":"e","payload":)" +
                             payload + "}]");
    EXPECT_EQ(client.connection->texts_with_event("broadcast").size(), 1u);
}

} // namespace
} // namespace lumvo::backend::realtime

// Feeds arbitrary bytes to the realtime service's frame handling the way a WebSocket delivers
// them (as a text frame and as a binary frame on one connection that has joined a channel)
// and as the body of the HTTP broadcast route. Every frame is logged the way the request log
// prints it (invalid UTF-8 replaced), so a value too deep to print shows up here as a crash.
#include "realtime/channel_session.hpp"
#include "realtime/http_broadcast.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

using namespace lumvo::backend::realtime;

namespace {

class FuzzAuthority : public RealtimeAuthority {
  public:
    std::optional<TokenOwner> verify_access_token(std::string_view token) const override {
        if (token == "token-a")
            return TokenOwner{"a", 4102444800};
        return std::nullopt;
    }
};

class Sink : public Subscriber {
  public:
    ChannelSession* channels = nullptr;
    void deliver(OutgoingFrame) override {}
    void disconnect() override {}
    void end_channel(const std::string& topic) override {
        if (channels)
            channels->end_channel(topic);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzAuthority authority;
    RealtimeHub hub(authority, [](nlohmann::json record) {
        (void)record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
    auto connection = std::make_shared<Sink>();
    hub.attach(connection);
    ChannelSession channels(hub, connection);
    connection->channels = &channels;
    channels.on_text(
        R"(["1","1","realtime:pair:f","phx_join",{"config":{"broadcast":{"self":true}}}])");
    channels.on_text(
        R"(["2","2","realtime:account_presence:a","phx_join",{"config":{"private":true},"access_token":"token-a"}])");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    channels.on_text(bytes);
    channels.on_binary(bytes);
    (void)handle_http_broadcast(hub, bytes, std::string("token-a"));
    hub.recheck_sessions("a");
    return 0;
}

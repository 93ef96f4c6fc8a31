/*
 * Approves a pairing channel for the signed-in account: the first positional word is reduced to a
 * channel id, which is posted to the web API and printed with the reply.
 */
#include "commands/handlers.hpp"
#include "util/url.hpp"

namespace lumvo::phone::handlers {

namespace {

// "lumvo://p?c=<id>" (the QR payload) or the bare channel id.
std::string channel_id_from(const std::string& link) {
    const auto query = link.find('?');
    if (!link.starts_with("lumvo:") || query == std::string::npos) {
        return link;
    }
    const auto params = backend::parse_query(std::string_view(link).substr(query + 1));
    const auto channel = params ? backend::first_param(*params, "c") : std::nullopt;
    // A link without a usable "c" is passed on whole, leaving the service to judge it as an id.
    return channel && !channel->empty() ? *channel : link;
}

} // namespace

Result<void> approve(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_session());
    if (args.positional.empty()) {
        return lumvo::make_error("give the QR link \"lumvo://p?c=<id>\" or the channel id");
    }
    const std::string channel_id = channel_id_from(args.positional[0]);
    LUMVO_TRY(reply, phone.api.web_post("/api/pairing/channel/approve", phone.state.access_token(),
                                        nlohmann::json{{"channel_id", channel_id}}.dump()));
    reply["channel_id"] = channel_id;
    print(reply);
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

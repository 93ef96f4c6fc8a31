/*
 * Decides from a channel's name who may join it and whether clients may broadcast on it. Names
 * must arrive without the "realtime:" prefix, or the prefix tests here would not match.
 */
#include "channel_access.hpp"

namespace lumvo::backend::realtime {

lumvo::Result<void> check_channel_access(std::string_view channel_name, bool is_private,
                                         const std::optional<TokenOwner>& owner) {
    if (channel_name.starts_with(presence_prefix)) {
        // For "account_presence:42" this is "42", which must equal the token's user_id.
        const std::string_view account = channel_name.substr(presence_prefix.size());
        if (!is_private) {
            return lumvo::make_error("Unauthorized: this channel must be joined as private");
        }
        if (!owner) {
            return lumvo::make_error("Unauthorized: a valid access token is required");
        }
        // The empty check keeps a bare prefix from matching an owner whose user_id is empty.
        if (account.empty() || owner->user_id != account) {
            return lumvo::make_error("Unauthorized: the token belongs to another account");
        }
        return lumvo::ok();
    }
    // Presence channels have returned by now, so a private join that gets here is refused even
    // with a valid token.
    if (is_private) {
        return lumvo::make_error("Unauthorized: no private access to this channel");
    }
    return lumvo::ok();
}

lumvo::Result<void> check_client_broadcast(std::string_view channel_name) {
    if (channel_name.starts_with(transfer_inbox_prefix)) {
        return lumvo::make_error(
            "Unauthorized: this channel carries only the server's row notices");
    }
    return lumvo::ok();
}

} // namespace lumvo::backend::realtime

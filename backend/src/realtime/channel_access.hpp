#pragma once

#include "realtime_authority.hpp"

#include <lumvo_server/result.hpp>
#include <optional>
#include <string_view>

namespace lumvo::backend::realtime {

inline constexpr std::string_view topic_prefix = "realtime:";
inline constexpr std::string_view presence_prefix = "account_presence:";
inline constexpr std::string_view transfer_inbox_prefix = "transfers_rx_";

// Who may join or send on a channel (the name without "realtime:"). The account presence
// channel is private to its account; no other private channel exists; public channels need
// only the publishable key, which the connection already carried.
lumvo::Result<void> check_channel_access(std::string_view channel_name, bool is_private,
                                         const std::optional<TokenOwner>& owner);

// Whether clients may broadcast on a channel (the name without "realtime:"). A device's
// incoming-transfer channel carries only the server's own row notices: anyone holding the
// publishable key could otherwise post a message shaped like one into another account.
lumvo::Result<void> check_client_broadcast(std::string_view channel_name);

} // namespace lumvo::backend::realtime

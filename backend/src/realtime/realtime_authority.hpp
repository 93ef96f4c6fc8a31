#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend::realtime {

// Who holds a valid access token, and until when (seconds since 1970).
struct TokenOwner {
    std::string user_id;
    std::int64_t expires_at = 0;
};

// The account rules the realtime service needs from the rest of the backend. Implementations
// must be safe to call from any thread.
class RealtimeAuthority {
  public:
    virtual ~RealtimeAuthority() = default;
    // The owner of a signed, unexpired, unrevoked access token; nothing for any other text.
    virtual std::optional<TokenOwner> verify_access_token(std::string_view token) const = 0;
};

} // namespace lumvo::backend::realtime

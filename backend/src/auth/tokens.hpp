#pragma once

#include "auth/accounts.hpp"

#include <cstdint>
#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumvo::backend {

class Hub;
class Database;

struct SessionTokens {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_in = 0;
    std::int64_t expires_at = 0;
    UserRecord user;
};

// The session as the auth service answers it (what @supabase/supabase-js reads) and as
// the code exchange answers it.
nlohmann::json session_json(const SessionTokens& tokens);

struct AccessClaims {
    std::string user_id;
    std::string email;
    std::string session_id;
    std::int64_t expires_at = 0;
};

struct TokenRefusal {
    int status;
    std::string code;
    std::string message;
};

// A new sign-in: a session row, an access token and a refresh token, stored together. An
// error means nothing was stored and no token may be handed out.
lumvo::Result<SessionTokens> start_session(Hub& hub, const UserRecord& user);
// The same inside the caller's transaction (with the rows that belong with the session).
lumvo::Result<SessionTokens> start_session(Hub& hub, Database& db, const UserRecord& user);
// Exchanges a refresh token for new tokens. The token is spent, but may be presented again
// within the configured grace period (windows that refresh on their own); later reuse
// ends the whole session. A store failure is a 500 refusal and leaves the token unspent.
std::variant<SessionTokens, TokenRefusal> refresh_session(Hub& hub, std::string_view token);
// Signature, expiry, and a live session whose tokens were not expired by the admin.
std::variant<AccessClaims, TokenRefusal> check_access_token(Hub& hub, std::string_view token);
// The claims when the token is good, for callers that only need yes or no.
std::optional<AccessClaims> verify_access_token(Hub& hub, std::string_view token);

// Admin: every access token issued so far stops working (refresh still does).
lumvo::Result<void> expire_access_tokens(Hub& hub, const std::string& user_id);
// Admin: every session ends; refresh tokens stop working too.
lumvo::Result<void> revoke_sessions(Hub& hub, const std::string& user_id);

} // namespace lumvo::backend

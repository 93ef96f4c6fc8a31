/*
 * Issues, renews, checks and ends sessions. A session is a row in `sessions`; refresh tokens are
 * rows that point to it, and an access token is a signed JWT that names it. Starting and
 * refreshing both end in issue_tokens. Checking an access token takes the signature result from a
 * cache shared by the whole process where it can, then reads the session row. Ending a session or
 * expiring its tokens changes only that row, so the cache needs no flush for either.
 */
#include "auth/tokens.hpp"

#include "auth/jwt.hpp"
#include "hub.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

#include <mutex>
#include <unordered_map>

namespace lumvo::backend {

namespace {

std::int64_t now_seconds() {
    return unix_seconds(std::chrono::system_clock::now());
}

// The store gets this hash in place of the refresh token, and lookups hash the presented token the
// same way. The token itself exists only in the reply, so it cannot be read back from the table
// later.
std::vector<unsigned char> token_hash(std::string_view token) {
    return crypto::digest_bytes(crypto::sha256(token));
}

// A refusal for a store failure: the client may try again, nothing was changed. Never a
// 401 or 403, which would make the client drop a session that is fine.
TokenRefusal store_failure(std::string message) {
    return {500, "unexpected_failure", std::move(message)};
}

// Issues the pair for an existing session; runs under the database lock.
lumvo::Result<SessionTokens> issue_tokens(Hub& hub, Database& db, const std::string& session_id,
                                          const UserRecord& user, std::int64_t access_valid_from) {
    const std::int64_t now = now_seconds();
    const std::int64_t lifetime = hub.config().token_lifetime.count();
    // An access token issued right after an admin expiry must count as newer than it.
    const std::int64_t issued = std::max(now, access_valid_from);
    SessionTokens tokens;
    tokens.user = user;
    tokens.expires_in = lifetime;
    // Expiry counts from the real time even when `issued` was moved ahead. With now 1000,
    // access_valid_from 1001 and a lifetime of 3600, the token gets iat 1001 and exp 4600.
    tokens.expires_at = now + lifetime;
    tokens.access_token = jwt::sign({{"aud", "authenticated"},
                                     {"exp", tokens.expires_at},
                                     {"iat", issued},
                                     {"iss", "lumvo-backend/auth/v1"},
                                     {"sub", user.id},
                                     {"email", user.email},
                                     {"phone", ""},
                                     {"role", "authenticated"},
                                     {"aal", "aal1"},
                                     {"session_id", session_id},
                                     {"is_anonymous", false}},
                                    hub.jwt_secret());
    tokens.refresh_token = crypto::random_token(24);
    LUMVO_TRY_VOID(
        db.run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)",
               {token_hash(tokens.refresh_token), session_id, now}));
    return tokens;
}

// An unknown token and an ended session share this code and differ only in the message.
TokenRefusal not_found(std::string message) {
    return {400, "refresh_token_not_found", "Invalid Refresh Token: " + std::move(message)};
}

} // namespace

nlohmann::json session_json(const SessionTokens& tokens) {
    return {{"access_token", tokens.access_token},   {"token_type", "bearer"},
            {"expires_in", tokens.expires_in},       {"expires_at", tokens.expires_at},
            {"refresh_token", tokens.refresh_token}, {"user", user_json(tokens.user)}};
}

lumvo::Result<SessionTokens> start_session(Hub& hub, Database& db, const UserRecord& user) {
    const std::string session_id = crypto::uuid_v4();
    LUMVO_TRY_VOID(db.run("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)",
                          {session_id, user.id, now_seconds()}));
    // A new session has no earlier expiry to respect; with 0 the issue time is simply now.
    return issue_tokens(hub, db, session_id, user, 0);
}

lumvo::Result<SessionTokens> start_session(Hub& hub, const UserRecord& user) {
    return hub.with_transaction([&](Database& db) { return start_session(hub, db, user); });
}

std::variant<SessionTokens, TokenRefusal> refresh_session(Hub& hub, std::string_view token) {
    using Outcome = std::variant<SessionTokens, TokenRefusal>;
    const std::int64_t now = now_seconds();
    const std::int64_t grace = hub.config().refresh_reuse_grace.count();
    // Spending the old token and storing the new one commit together: a failure leaves the
    // old token as it was, so the client's repeat still works.
    std::string ended_for; // the account whose session a late reuse ended
    // Refusals are returned as values inside a successful Result, and only store failures as
    // errors. The late reuse below depends on this: it refuses the request, yet its revocation has
    // to be committed.
    auto outcome = hub.with_transaction([&](Database& db) -> lumvo::Result<Outcome> {
        LUMVO_TRY(
            stmt,
            db.prepare(
                "SELECT r.session_id, r.used_at, s.revoked, s.access_valid_from, u.id, u.email, "
                "u.created_at FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
                "JOIN users u ON u.id = s.user_id WHERE r.token_hash = ?"));
        auto& s = stmt.bind({token_hash(token)});
        LUMVO_TRY(row, s.step());
        if (!row)
            return Outcome{not_found("Refresh Token Not Found")};
        const std::string session_id = s.text(0);
        // `used_at` stays null until the first exchange, so its number means something only when
        // `used` is true.
        const bool used = !s.is_null(1);
        const std::int64_t used_at = s.integer(1);
        const bool revoked = s.integer(2) != 0;
        const std::int64_t access_valid_from = s.integer(3);
        UserRecord user{s.text(4), s.text(5), s.text(6)};
        // Tested before the reuse rule, so a spent token of a session that has already ended does
        // not send the notice again.
        if (revoked)
            return Outcome{not_found("Session Expired")};
        // With a grace of 10 and a token spent at 100, a repeat at 110 still gets new tokens,
        // while one at 111 ends the session.
        if (used && now - used_at > grace) {
            // A spent token coming back late is what a stolen token looks like.
            LUMVO_TRY_VOID(db.run("UPDATE sessions SET revoked = 1 WHERE id = ?", {session_id}));
            ended_for = user.id;
            return Outcome{TokenRefusal{400, "refresh_token_already_used",
                                        "Invalid Refresh Token: Already Used"}};
        }
        // Only the first exchange writes the time. A repeat within the grace period must not move
        // it, or a token could be kept alive by presenting it again and again.
        if (!used) {
            LUMVO_TRY_VOID(db.run("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?",
                                  {now, token_hash(token)}));
        }
        // A repeat gets its own new refresh token on the same session, so two windows that refresh
        // together both go on working.
        LUMVO_TRY(tokens, issue_tokens(hub, db, session_id, user, access_valid_from));
        return Outcome{std::move(tokens)};
    });
    if (!outcome.has_value())
        return store_failure("The session could not be stored. Try again.");
    // Sent after the transaction has succeeded, so nobody is told of an end that was not stored.
    // `ended_for` is filled only by the late reuse.
    if (!ended_for.empty())
        hub.notify_sessions_ended(ended_for);
    return std::move(outcome).value();
}

namespace {

// The claims of a token whose signature was verified, with its issue time.
struct VerifiedToken {
    std::string secret; // the key it was verified with
    AccessClaims claims;
    std::int64_t issued = 0;
};

// Tokens whose signature and claims were already checked: a client presents the same token
// on every request for an hour, and the HMAC, the base64 and the JSON cost more than the
// rest of a light request. Only that pure part is remembered; expiry and the session (ended,
// or its tokens expired early) are checked on every request.
class VerifiedTokens {
  public:
    std::optional<VerifiedToken> find(const Hub& hub, std::string_view token) {
        std::lock_guard lock(m_mutex);
        auto it = m_tokens.find(std::string(token));
        // An entry checked under a different secret counts as a miss. The token is then verified
        // in full, and if it passes, `keep` replaces the old entry.
        if (it == m_tokens.end() || it->second.secret != hub.jwt_secret())
            return std::nullopt;
        // Returns a copy, because another thread may clear the map as soon as the lock is
        // released.
        return it->second;
    }
    void keep(std::string_view token, VerifiedToken verified) {
        std::lock_guard lock(m_mutex);
        // Keeps the map at 4096 entries or fewer by emptying it when full. A dropped token only
        // costs one more full verification.
        if (m_tokens.size() >= 4096)
            m_tokens.clear();
        m_tokens.insert_or_assign(std::string(token), std::move(verified));
    }

  private:
    std::mutex m_mutex;
    std::unordered_map<std::string, VerifiedToken> m_tokens;
};

VerifiedTokens& verified_tokens() {
    static VerifiedTokens tokens;
    return tokens;
}

std::optional<VerifiedToken> verify_token_signature(const Hub& hub, std::string_view token) {
    // Only tokens that passed are remembered. A bad one is verified anew each time and takes no
    // room in the map.
    if (auto known = verified_tokens().find(hub, token))
        return known;
    auto payload = jwt::verify(token, hub.jwt_secret());
    if (!payload)
        return std::nullopt;
    const auto& p = *payload;
    // A valid signature does not prove the shape of the payload. The types are tested here because
    // the get calls below throw on a wrong one; `email` alone may be missing and then reads as
    // empty.
    if (!p.contains("exp") || !p["exp"].is_number_integer() || !p.contains("iat") ||
        !p["iat"].is_number_integer() || !p.contains("sub") || !p["sub"].is_string() ||
        !p.contains("session_id") || !p["session_id"].is_string())
        return std::nullopt;
    VerifiedToken verified{hub.jwt_secret(),
                           AccessClaims{p["sub"].get<std::string>(), p.value("email", ""),
                                        p["session_id"].get<std::string>(),
                                        p["exp"].get<std::int64_t>()},
                           p["iat"].get<std::int64_t>()};
    verified_tokens().keep(token, verified);
    return verified;
}

} // namespace

std::variant<AccessClaims, TokenRefusal> check_access_token(Hub& hub, std::string_view token) {
    const TokenRefusal invalid{401, "bad_jwt", "invalid JWT: unable to parse or verify signature"};
    auto verified = verify_token_signature(hub, token);
    if (!verified)
        return invalid;
    AccessClaims claims = std::move(verified->claims);
    // The expiry second itself is already too late: with exp 4600 the token is refused at 4600.
    // This comes before the store is read, so an expired token costs no query.
    if (claims.expires_at <= now_seconds())
        return TokenRefusal{401, "bad_jwt", "invalid JWT: token is expired"};
    const std::int64_t issued = verified->issued;
    return hub.with_reader([&](Database& db) -> std::variant<AccessClaims, TokenRefusal> {
        // Matches the user as well as the session, so a token whose two ids do not belong together
        // finds no row and gets the 403.
        auto stmt = db.prepare(
            "SELECT revoked, access_valid_from FROM sessions WHERE id = ? AND user_id = ?");
        if (!stmt.has_value())
            return store_failure("The session could not be read. Try again.");
        auto& s = stmt.value().bind({claims.session_id, claims.user_id});
        auto row = s.step();
        if (!row.has_value())
            return store_failure("The session could not be read. Try again.");
        if (!row.value() || s.integer(0) != 0)
            return TokenRefusal{403, "session_not_found",
                                "Session from session_id claim in JWT does not exist"};
        if (issued < s.integer(1))
            return TokenRefusal{401, "bad_jwt", "invalid JWT: token is expired"};
        return claims;
    });
}

// Every refusal becomes an empty value, a store failure included. Callers that must tell the two
// apart need check_access_token.
std::optional<AccessClaims> verify_access_token(Hub& hub, std::string_view token) {
    auto outcome = check_access_token(hub, token);
    if (auto* claims = std::get_if<AccessClaims>(&outcome))
        return *claims;
    return std::nullopt;
}

lumvo::Result<void> expire_access_tokens(Hub& hub, const std::string& user_id) {
    return hub.with_db([&](Database& db) {
        // Tokens with an iat below this value are refused. An expiry at 1000 stores 1001, which
        // also catches tokens issued earlier in that same second; a refresh right afterwards
        // raises its iat to 1001 and passes.
        return db.run("UPDATE sessions SET access_valid_from = ? WHERE user_id = ?",
                      {now_seconds() + 1, user_id});
    });
}

lumvo::Result<void> revoke_sessions(Hub& hub, const std::string& user_id) {
    auto revoked = hub.with_db([&](Database& db) {
        return db.run("UPDATE sessions SET revoked = 1 WHERE user_id = ?", {user_id});
    });
    // The notice follows the stored change, so whoever reacts to it already finds the sessions
    // revoked.
    if (revoked.has_value())
        hub.notify_sessions_ended(user_id);
    return revoked;
}

} // namespace lumvo::backend

/*
 * Keeps user accounts and the ways to prove who someone is: passwords, one-time codes and web
 * sessions. Codes and session tokens are handed out once in plain form and stored only as SHA-256
 * digests, so each later lookup hashes what the client sent. Slow password hashing is kept outside
 * the database calls. Failed sign-ins are counted in process memory, shared by all requests and
 * lost on restart. Lookups have three results: a store error, no user, or a user.
 */
#include "auth/accounts.hpp"

#include "hub.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/utf8.hpp"

#include <mutex>
#include <unordered_map>

namespace lumvo::backend {

namespace {

// Seven days, or 604800 seconds, counted from the start of the session; looking a session up does
// not extend it.
constexpr std::int64_t web_session_seconds = 7 * 24 * 3600;

std::int64_t now_seconds() {
    return unix_seconds(std::chrono::system_clock::now());
}

// Enough of an address check to catch typing slips; the stand-in sends no mail.
bool looks_like_email(std::string_view email) {
    auto at = email.find('@');
    if (email.size() > 254 || at == 0 || at == std::string_view::npos ||
        email.find('@', at + 1) != std::string_view::npos)
        return false;
    auto domain = email.substr(at + 1);
    if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' ||
        domain.back() == '.')
        return false;
    // Refuses spaces, control characters, angle brackets and double quotes. The bytes are read as
    // unsigned so that those of a non-ASCII letter, 0x80 and up, do not turn negative and count as
    // control characters.
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"')
            return false;
    // The address goes into tokens and replies as JSON, which holds only well-formed text.
    return is_valid_utf8(email);
}

// The first three columns of the next row as a user.
UserLookup read_user(Statement& stmt) {
    // Every query used with this must select id, email and created_at in that order; further
    // columns may follow, as in check_password.
    LUMVO_TRY(row, stmt.step());
    if (!row)
        return std::optional<UserRecord>();
    return std::optional<UserRecord>(UserRecord{stmt.text(0), stmt.text(1), stmt.text(2)});
}

UserLookup query_user(Database& db, std::string_view sql, std::initializer_list<SqlValue> values) {
    LUMVO_TRY(stmt, db.prepare(sql));
    return read_user(stmt.bind(values));
}

} // namespace

// The user record holds only an id, an address and a creation time, so the other members are fixed
// values, and the confirmation and update times repeat created_at.
nlohmann::json user_json(const UserRecord& user) {
    return {{"id", user.id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", user.email},
            {"email_confirmed_at", user.created_at},
            {"phone", ""},
            {"confirmed_at", user.created_at},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", nlohmann::json::object()},
            {"identities", nlohmann::json::array()},
            {"created_at", user.created_at},
            {"updated_at", user.created_at},
            {"is_anonymous", false}};
}

// Creates the account and, if a companion is given, runs it in the same transaction. The flag in
// AccountRefusal is true for a failure on the server's side and false for something the person can
// correct.
std::variant<UserRecord, AccountRefusal> create_account(Hub& hub, std::string_view email,
                                                        std::string_view password,
                                                        const AccountCompanion& companion) {
    if (!looks_like_email(email))
        return AccountRefusal{false, "Enter a valid e-mail address."};
    // The limits are in bytes, so a password of four two-byte letters already reaches the minimum
    // of 8.
    if (password.size() < 8 || password.size() > 1024)
        return AccountRefusal{false, "The password needs at least 8 characters."};
    // The slow hash runs outside the database lock.
    auto hash = crypto::hash_password(password);
    if (!hash)
        return AccountRefusal{true, "The password could not be stored."};
    UserRecord user{crypto::uuid_v4(), std::string(email),
                    iso8601_ms(std::chrono::system_clock::now())};
    // Set inside the transaction and read after it: a duplicate address is not a store error, so
    // it needs a way out of its own.
    bool taken = false;
    auto stored = hub.with_transaction([&](Database& db) -> lumvo::Result<void> {
        LUMVO_TRY_VOID(db.run("INSERT INTO users (id, email, password_hash, created_at) "
                              "VALUES (?, ?, ?, ?) ON CONFLICT (email) DO NOTHING",
                              {user.id, user.email, *hash, user.created_at}));
        // With DO NOTHING a duplicate address inserts no row, so the change count is 0. It must be
        // read before the companion runs, as another statement would replace the count. Leaving
        // the decision to the insert also settles two sign-ups at once, where a SELECT beforehand
        // could let both through.
        taken = db.changes() == 0;
        if (taken || !companion)
            return lumvo::ok();
        // The companion's error becomes the transaction's result, so the caller is told that the
        // account could not be stored.
        return companion(db, user);
    });
    if (!stored.has_value())
        return AccountRefusal{true, "The account could not be stored. Try again."};
    if (taken)
        return AccountRefusal{false, "An account with this e-mail address already exists."};
    return user;
}

namespace {

// Failed sign-ins per address, kept in memory like the hosted service's rate limits.
class SignInFailures {
  public:
    // Four failures still leave the address open; the fifth locks it.
    static constexpr int allowed = 5;
    using Clock = std::chrono::steady_clock;

    // The lockout runs from the latest failure, not the first. With a lockout of 60 seconds and a
    // fifth failure at second 100, the address is locked until second 160; the entry is then
    // erased and counting starts again from zero. The steady clock keeps changes of the system
    // time out of this.
    bool locked_out(const std::string& email, std::chrono::seconds lockout) {
        std::lock_guard lock(m_mutex);
        auto it = m_failures.find(email);
        if (it == m_failures.end())
            return false;
        if (Clock::now() - it->second.last >= lockout) {
            m_failures.erase(it);
            return false;
        }
        return it->second.count >= allowed;
    }
    void failed(const std::string& email) {
        std::lock_guard lock(m_mutex);
        // Bounded: a flood of made-up addresses cannot grow it for ever.
        if (m_failures.size() >= 100000 && !m_failures.contains(email))
            m_failures.clear();
        auto& entry = m_failures[email];
        ++entry.count;
        entry.last = Clock::now();
    }
    void succeeded(const std::string& email) {
        std::lock_guard lock(m_mutex);
        m_failures.erase(email);
    }

  private:
    struct Entry {
        int count = 0;
        Clock::time_point last;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_failures;
};

// One counter for the whole process, created on first use; its own mutex guards it, apart from any
// database lock.
SignInFailures& sign_in_failures() {
    static SignInFailures failures;
    return failures;
}

// A hash of no one's password, checked for unknown addresses so they cost what a known
// address with a wrong password costs.
const std::string& decoy_hash() {
    // Made once from a random token and then reused, so later checks pay for the verification but
    // not for another hash.
    static const std::string hash = crypto::hash_password(crypto::random_token(16)).value_or("");
    return hash;
}

} // namespace

// Only answers the question. check_password does not consult it, so a sign-in route must ask here
// before it checks the password.
bool sign_in_locked_out(Hub& hub, std::string_view email) {
    return sign_in_failures().locked_out(std::string(email), hub.config().sign_in_lockout);
}

// An unknown address and a wrong password give the same empty result and both count as a failure.
// A store error returns earlier and is not counted against the address.
UserLookup check_password(Hub& hub, std::string_view email, std::string_view password) {
    std::string hash;
    LUMVO_TRY(found, hub.with_reader([&](Database& db) -> UserLookup {
        LUMVO_TRY(
            stmt,
            db.prepare("SELECT id, email, created_at, password_hash FROM users WHERE email = ?"));
        auto& s = stmt.bind({std::string(email)});
        auto user = read_user(s);
        // The hash is copied out while the statement still stands on the row; afterwards the
        // statement is gone.
        if (user.has_value() && user.value())
            hash = s.text(3);
        return user;
    }));
    // The slow check runs outside the database lock, for unknown addresses too.
    const bool known = found.has_value();
    // verify_password stands on the left of && so that it runs even when the address is unknown;
    // the other way round, the short circuit would skip the slow work and the answer time would
    // show which addresses exist. The final known keeps a match against the decoy from signing
    // anyone in.
    const bool matches = crypto::verify_password(known ? hash : decoy_hash(), password) && known;
    if (!matches) {
        sign_in_failures().failed(std::string(email));
        return std::optional<UserRecord>();
    }
    sign_in_failures().succeeded(std::string(email));
    return found;
}

UserLookup find_user(Hub& hub, std::string_view user_id) {
    return hub.with_reader([&](Database& db) {
        return query_user(db, "SELECT id, email, created_at FROM users WHERE id = ?",
                          {std::string(user_id)});
    });
}

UserLookup find_user_by_email(Hub& hub, std::string_view email) {
    return hub.with_reader([&](Database& db) {
        return query_user(db, "SELECT id, email, created_at FROM users WHERE email = ?",
                          {std::string(email)});
    });
}

// The plain code exists only in the return value. The table holds its digest, so a lost code
// cannot be read back and a new one has to be made.
lumvo::Result<std::string> make_one_time_code(Hub& hub, const std::string& user_id) {
    std::string code = crypto::random_token(24);
    const std::int64_t expires = now_seconds() + hub.config().code_lifetime.count();
    LUMVO_TRY_VOID(hub.with_db([&](Database& db) {
        return db.run("INSERT INTO one_time_codes (code_hash, user_id, expires_at) "
                      "VALUES (?, ?, ?)",
                      {crypto::digest_bytes(crypto::sha256(code)), user_id, expires});
    }));
    return code;
}

// Takes a Database and not the Hub so that it can be part of the caller's transaction, next to
// whatever the code is exchanged for.
UserLookup redeem_one_time_code(Database& db, std::string_view code) {
    // Deleting is the redemption: of two concurrent exchanges only one sees a row.
    LUMVO_TRY(stmt, db.prepare("DELETE FROM one_time_codes WHERE code_hash = ? "
                               "RETURNING user_id, expires_at"));
    auto& s = stmt.bind({crypto::digest_bytes(crypto::sha256(code))});
    LUMVO_TRY(row, s.step());
    if (!row)
        return std::optional<UserRecord>();
    // Both columns are read before run() below moves the statement past its row.
    const std::string user_id = s.text(0);
    // The expiry second itself still counts as valid: with expires_at 1000 the code works at 1000
    // and is refused at 1001.
    const bool expired = s.integer(1) < now_seconds();
    // Finishes the DELETE before the next query starts on the same connection.
    LUMVO_TRY_VOID(s.run());
    if (expired)
        return std::optional<UserRecord>();
    // Also empty when the user no longer exists, which the caller sees as an invalid code.
    return query_user(db, "SELECT id, email, created_at FROM users WHERE id = ?", {user_id});
}

// This form works on an open Database, so a session can be stored inside a larger transaction; the
// form that takes the Hub is for a session stored by itself.
lumvo::Result<std::string> start_web_session(Database& db, const std::string& user_id) {
    std::string token = crypto::random_token(32);
    LUMVO_TRY_VOID(
        db.run("INSERT INTO web_sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
               {crypto::digest_bytes(crypto::sha256(token)), user_id,
                now_seconds() + web_session_seconds}));
    return token;
}

lumvo::Result<std::string> start_web_session(Hub& hub, const std::string& user_id) {
    return hub.with_db([&](Database& db) { return start_web_session(db, user_id); });
}

// An empty token is answered without a query. Expired sessions are left out by the WHERE clause
// and look the same as unknown ones; here the expiry second itself is already too late.
UserLookup web_session_user(Hub& hub, std::string_view token) {
    if (token.empty())
        return std::optional<UserRecord>();
    return hub.with_db([&](Database& db) {
        return query_user(db,
                          "SELECT u.id, u.email, u.created_at FROM web_sessions w "
                          "JOIN users u ON u.id = w.user_id "
                          "WHERE w.token_hash = ? AND w.expires_at > ?",
                          {crypto::digest_bytes(crypto::sha256(token)), now_seconds()});
    });
}

// Ends just the session of this token; the user's other web sessions have rows of their own and
// stay.
lumvo::Result<void> end_web_session(Hub& hub, std::string_view token) {
    return hub.with_db([&](Database& db) {
        return db.run("DELETE FROM web_sessions WHERE token_hash = ?",
                      {crypto::digest_bytes(crypto::sha256(token))});
    });
}

} // namespace lumvo::backend

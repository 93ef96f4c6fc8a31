#include "auth/accounts.hpp"

#include "hub.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace lumvo::backend {

namespace {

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
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"')
            return false;
    return true;
}

std::optional<UserRecord> read_user(Statement& stmt) {
    auto row = stmt.step();
    if (!row.has_value() || !row.value())
        return std::nullopt;
    return UserRecord{stmt.text(0), stmt.text(1), stmt.text(2)};
}

} // namespace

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

framework::Result<UserRecord> create_account(Hub& hub, std::string_view email,
                                             std::string_view password) {
    if (!looks_like_email(email))
        return framework::make_error("Enter a valid e-mail address.");
    if (password.size() < 8 || password.size() > 1024)
        return framework::make_error("The password needs at least 8 characters.");
    // The slow hash runs outside the database lock.
    auto hash = crypto::hash_password(password);
    if (!hash)
        return framework::make_error("The password could not be stored.");
    UserRecord user{crypto::uuid_v4(), std::string(email),
                    iso8601_ms(std::chrono::system_clock::now())};
    return hub.with_db([&](Database& db) -> framework::Result<UserRecord> {
        auto stmt = db.prepare("INSERT INTO users (id, email, password_hash, created_at) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT (email) DO NOTHING");
        if (!stmt.has_value())
            return stmt.error();
        auto done = stmt.value().bind({user.id, user.email, *hash, user.created_at}).run();
        if (!done.has_value())
            return done.error();
        if (db.changes() == 0)
            return framework::make_error("An account with this e-mail address already exists.");
        return user;
    });
}

std::optional<UserRecord> check_password(Hub& hub, std::string_view email,
                                         std::string_view password) {
    auto found =
        hub.with_db([&](Database& db) -> std::optional<std::pair<UserRecord, std::string>> {
            auto stmt = db.prepare(
                "SELECT id, email, created_at, password_hash FROM users WHERE email = ?");
            if (!stmt.has_value())
                return std::nullopt;
            auto& s = stmt.value().bind({std::string(email)});
            auto user = read_user(s);
            if (!user)
                return std::nullopt;
            return std::pair{*user, s.text(3)};
        });
    if (!found || !crypto::verify_password(found->second, password))
        return std::nullopt;
    return found->first;
}

std::optional<UserRecord> find_user(Hub& hub, std::string_view user_id) {
    return hub.with_db([&](Database& db) -> std::optional<UserRecord> {
        auto stmt = db.prepare("SELECT id, email, created_at FROM users WHERE id = ?");
        if (!stmt.has_value())
            return std::nullopt;
        return read_user(stmt.value().bind({std::string(user_id)}));
    });
}

std::optional<UserRecord> find_user_by_email(Hub& hub, std::string_view email) {
    return hub.with_db([&](Database& db) -> std::optional<UserRecord> {
        auto stmt = db.prepare("SELECT id, email, created_at FROM users WHERE email = ?");
        if (!stmt.has_value())
            return std::nullopt;
        return read_user(stmt.value().bind({std::string(email)}));
    });
}

std::string make_one_time_code(Hub& hub, const std::string& user_id) {
    std::string code = crypto::random_token(24);
    const std::int64_t expires = now_seconds() + hub.config().code_lifetime.count();
    hub.with_db([&](Database& db) {
        auto stmt = db.prepare("INSERT INTO one_time_codes (code_hash, user_id, expires_at) "
                               "VALUES (?, ?, ?)");
        if (stmt.has_value())
            (void)stmt.value()
                .bind({crypto::digest_bytes(crypto::sha256(code)), user_id, expires})
                .run();
    });
    return code;
}

std::optional<UserRecord> redeem_one_time_code(Hub& hub, std::string_view code) {
    auto user_id = hub.with_db([&](Database& db) -> std::optional<std::string> {
        // Deleting is the redemption: of two concurrent exchanges only one sees a row.
        auto stmt = db.prepare("DELETE FROM one_time_codes WHERE code_hash = ? "
                               "RETURNING user_id, expires_at");
        if (!stmt.has_value())
            return std::nullopt;
        auto& s = stmt.value().bind({crypto::digest_bytes(crypto::sha256(code))});
        auto row = s.step();
        if (!row.has_value() || !row.value() || s.integer(1) < now_seconds())
            return std::nullopt;
        std::string id = s.text(0);
        (void)s.run();
        return id;
    });
    if (!user_id)
        return std::nullopt;
    return find_user(hub, *user_id);
}

std::string start_web_session(Hub& hub, const std::string& user_id) {
    std::string token = crypto::random_token(32);
    hub.with_db([&](Database& db) {
        auto stmt = db.prepare(
            "INSERT INTO web_sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)");
        if (stmt.has_value())
            (void)stmt.value()
                .bind({crypto::digest_bytes(crypto::sha256(token)), user_id,
                       now_seconds() + web_session_seconds})
                .run();
    });
    return token;
}

std::optional<UserRecord> web_session_user(Hub& hub, std::string_view token) {
    if (token.empty())
        return std::nullopt;
    return hub.with_db([&](Database& db) -> std::optional<UserRecord> {
        auto stmt = db.prepare("SELECT u.id, u.email, u.created_at FROM web_sessions w "
                               "JOIN users u ON u.id = w.user_id "
                               "WHERE w.token_hash = ? AND w.expires_at > ?");
        if (!stmt.has_value())
            return std::nullopt;
        return read_user(
            stmt.value().bind({crypto::digest_bytes(crypto::sha256(token)), now_seconds()}));
    });
}

void end_web_session(Hub& hub, std::string_view token) {
    hub.with_db([&](Database& db) {
        auto stmt = db.prepare("DELETE FROM web_sessions WHERE token_hash = ?");
        if (stmt.has_value())
            (void)stmt.value().bind({crypto::digest_bytes(crypto::sha256(token))}).run();
    });
}

} // namespace lumvo::backend

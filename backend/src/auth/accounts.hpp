#pragma once

#include <functional>
#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumvo::backend {

class Hub;
class Database;

struct UserRecord {
    std::string id;
    std::string email;
    std::string created_at;
};

// A user looked up: no value when there is no such user (or the password is wrong); an
// error when the store failed, which must never read as "no such user".
using UserLookup = lumvo::Result<std::optional<UserRecord>>;

// The user as the auth service and the web API show it.
nlohmann::json user_json(const UserRecord& user);

struct AccountRefusal {
    // True when the store failed (nothing was kept), false when the request was refused.
    bool store_failed;
    // A text meant for the person signing up.
    std::string message;
};

// What a sign-up stores with the new account (its first session), in the same transaction.
using AccountCompanion = std::function<lumvo::Result<void>(Database&, const UserRecord&)>;

// Stores a new account and what `companion` stores for it: both or, on any failure, neither.
std::variant<UserRecord, AccountRefusal> create_account(Hub& hub, std::string_view email,
                                                        std::string_view password,
                                                        const AccountCompanion& companion);
// The account when `password` is its password; nothing for a wrong password or an unknown
// address, which cost the same time. Failures are counted per address (see
// sign_in_locked_out), a success clears the count.
UserLookup check_password(Hub& hub, std::string_view email, std::string_view password);
// True while `email` has failed five times in a row and the lockout since the last failure
// has not passed: the caller answers 429 without checking the password.
bool sign_in_locked_out(Hub& hub, std::string_view email);
UserLookup find_user(Hub& hub, std::string_view user_id);
UserLookup find_user_by_email(Hub& hub, std::string_view email);

// One-time sign-in codes for the desktop: made for a user, accepted once, before expiry.
// An error means the code was not stored and must not be shown.
lumvo::Result<std::string> make_one_time_code(Hub& hub, const std::string& user_id);
// Inside the caller's transaction, so a failure of what the redemption leads to (the new
// session) gives the code back. No value: unknown, expired or already used.
UserLookup redeem_one_time_code(Database& db, std::string_view code);

// Cookie sessions of the web pages. An error means no session was stored.
lumvo::Result<std::string> start_web_session(Hub& hub, const std::string& user_id);
lumvo::Result<std::string> start_web_session(Database& db, const std::string& user_id);
UserLookup web_session_user(Hub& hub, std::string_view token);
lumvo::Result<void> end_web_session(Hub& hub, std::string_view token);

} // namespace lumvo::backend

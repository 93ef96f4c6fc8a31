#pragma once

#include <framework/result.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend {

class Hub;

struct UserRecord {
    std::string id;
    std::string email;
    std::string created_at;
};

// The user as the auth service and the web API show it.
nlohmann::json user_json(const UserRecord& user);

// Errors are texts meant for the person signing up.
framework::Result<UserRecord> create_account(Hub& hub, std::string_view email,
                                             std::string_view password);
std::optional<UserRecord> check_password(Hub& hub, std::string_view email,
                                         std::string_view password);
std::optional<UserRecord> find_user(Hub& hub, std::string_view user_id);
std::optional<UserRecord> find_user_by_email(Hub& hub, std::string_view email);

// One-time sign-in codes for the desktop: made for a user, accepted once, before expiry.
std::string make_one_time_code(Hub& hub, const std::string& user_id);
std::optional<UserRecord> redeem_one_time_code(Hub& hub, std::string_view code);

// Cookie sessions of the web pages.
std::string start_web_session(Hub& hub, const std::string& user_id);
std::optional<UserRecord> web_session_user(Hub& hub, std::string_view token);
void end_web_session(Hub& hub, std::string_view token);

} // namespace lumvo::backend

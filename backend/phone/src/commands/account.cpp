/*
 * Signs a user in, registers this phone as a device and prints what is known of both. signup and
 * signin share one path that stores the session in PhoneState; register_device needs that session
 * and adds the device id to it, and later commands read both from there. State is saved before a
 * result is printed, so a printed id has already been kept.
 */
#include "commands/handlers.hpp"

namespace lumvo::phone::handlers {

namespace {

using lumvo::make_error;
using nlohmann::json;
using nlohmann::ordered_json;

// Whether signing in makes the account first.
enum class Account { Create, Existing };

// Keeps the auth service's session; the device row stays when the same user signs in again.
Result<void> keep_session(PhoneState& state, const json& session) {
    // A 2xx answer may still lack these fields. They are checked before the state changes, so a
    // bad answer leaves the previous session in place.
    if (!session.is_object() || !session.value("access_token", json()).is_string() ||
        !session.contains("user") || !session["user"].is_object() ||
        !session["user"].value("id", json()).is_string()) {
        return make_error("the auth service answered without a session: " + session.dump());
    }
    // Both are read before the assignment below, which replaces the whole session, device_id
    // included.
    const std::string device = state.device_id();
    const std::string previous_user = state.user_id();
    state.session() = {
        {"access_token", session["access_token"]},
        {"refresh_token", session.value("refresh_token", json())},
        {"user",
         {{"id", session["user"]["id"]}, {"email", session["user"].value("email", json())}}}};
    // user_id() now gives the new user. For another user the device id is left out, because that
    // row belongs to the previous account, and register must run again.
    if (!device.empty() && previous_user == state.user_id()) {
        state.session()["device_id"] = device;
    }
    return state.save_session();
}

Result<void> sign(Phone& phone, const Arguments& args, Account account) {
    const std::string email = args.get("email");
    const std::string password = args.get("password");
    if (email.empty() || password.empty()) {
        return make_error("--email and --password are required");
    }
    // The two routes differ only in the call made; both must answer with a full session to get
    // past keep_session.
    LUMVO_TRY(session, account == Account::Create ? phone.api.sign_up(email, password)
                                                  : phone.api.sign_in(email, password));
    LUMVO_TRY_VOID(keep_session(phone.state, session));
    print({{"user_id", phone.state.user_id()}, {"email", email}});
    return lumvo::ok();
}

} // namespace

Result<void> signup(Phone& phone, const Arguments& args) {
    return sign(phone, args, Account::Create);
}

Result<void> signin(Phone& phone, const Arguments& args) {
    return sign(phone, args, Account::Existing);
}

Result<void> register_device(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_session());
    const std::string type = args.get("type", "mobile");
    if (type != "mobile" && type != "web") {
        return make_error("--type must be mobile or web");
    }
    // The type picks the defaults: "web" alone gives the name "Browser" and platform "web",
    // "mobile" gives "Phone" and "android". The installation id comes from the kept state for
    // either type.
    ordered_json body;
    body["installation_id"] = phone.state.installation_id();
    body["name"] = args.get("name", type == "web" ? "Browser" : "Phone");
    body["type"] = type;
    body["platform"] = args.get("platform", type == "web" ? "web" : "android");
    // Tests also need devices whose key cannot take a sealed transfer: --public-key sends
    // any text instead of this phone's key, --no-public-key sends none.
    if (args.has("no-public-key")) {
        body["public_key"] = nullptr;
    } else {
        body["public_key"] = args.get("public-key", phone.state.public_key_b64());
    }
    LUMVO_TRY(reply,
              phone.api.web_post("/api/devices/register", phone.state.access_token(), body.dump()));
    const json& device = reply.value("device", json());
    if (!device.is_object() || !device.value("id", json()).is_string()) {
        return make_error("registration answered without a device id: " + reply.dump());
    }
    // Stored inside the session, where keep_session looks after it at the next sign-in.
    phone.state.session()["device_id"] = device["id"];
    LUMVO_TRY_VOID(phone.state.save_session());
    // Shows the key as it was sent, so it is null after --no-public-key.
    print({{"device_id", device["id"]}, {"type", type}, {"public_key", body["public_key"]}});
    return lumvo::ok();
}

Result<void> devices(Phone& phone, const Arguments&) {
    LUMVO_TRY_VOID(phone.require_session());
    LUMVO_TRY(reply, phone.api.web_get("/api/devices", phone.state.access_token()));
    print(reply);
    return lumvo::ok();
}

// Asks for no session, as it reads only local state; before a sign-in the user id is simply empty.
Result<void> identity(Phone& phone, const Arguments&) {
    print({{"public_key", phone.state.public_key_b64()},
           {"installation_id", phone.state.installation_id()},
           {"user_id", phone.state.user_id()},
           {"device_id", phone.state.device_id()}});
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

/*
 * Loads and saves what the phone keeps between runs: its key pair and installation id in
 * keys.json, and its sign-in session in session.json. open() creates the keys on first use and
 * reads them back afterwards, while save_session writes the session separately. The two files are
 * treated differently when unreadable: bad keys are an error, a bad session counts as none.
 */
#include "phone_state.hpp"

#include "util/crypto.hpp"

#include <fstream>
#include <sstream>

namespace lumvo::phone {
namespace fs = std::filesystem;
using nlohmann::json;

lumvo::Result<std::string> read_file(const fs::path& path) {
    // Binary mode keeps the bytes unchanged, which matters because files to be encrypted are read
    // through here too.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return lumvo::make_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

lumvo::Result<PhoneState> PhoneState::open(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    PhoneState state;
    state.m_folder = folder;
    const fs::path keys_path = folder / "keys.json";
    if (fs::exists(keys_path)) {
        LUMVO_TRY(text, read_file(keys_path));
        const json stored = json::parse(text, nullptr, false);
        if (!stored.is_object() || !stored.value("secret_key", json()).is_string()) {
            // Stops instead of generating new keys, because a new pair would not open anything
            // sealed for the old one.
            return lumvo::make_error(keys_path.string() + " is damaged");
        }
        LUMVO_TRY(secret, base64_decode(stored["secret_key"].get<std::string>()));
        LUMVO_TRY(pair, key_pair_from_secret(secret));
        state.m_keys = std::move(pair);
        state.m_installation_id = stored.value("installation_id", "");
    } else {
        state.m_keys = generate_key_pair();
        state.m_installation_id = backend::crypto::random_hex(16);
        // Only the secret key is written; key_pair_from_secret recomputes the public key on the
        // next run.
        const json stored = {{"secret_key", base64_encode(state.m_keys.secret_key)},
                             {"installation_id", state.m_installation_id}};
        LUMVO_TRY_VOID(write_private_file(keys_path, stored.dump()));
    }
    const fs::path session_path = folder / "session.json";
    if (fs::exists(session_path)) {
        auto text = read_file(session_path);
        if (text.has_value()) {
            json stored = json::parse(text.value(), nullptr, false);
            // Anything but a JSON object is ignored and the phone starts without a session;
            // signing in again replaces it.
            if (stored.is_object()) {
                state.m_session = std::move(stored);
            }
        }
    }
    return state;
}

std::string PhoneState::user_id() const {
    auto user = m_session.find("user");
    // Returns an empty id when there is no session or it has no user object.
    if (user == m_session.end() || !user->is_object()) {
        return "";
    }
    return user->value("id", "");
}

lumvo::Result<void> PhoneState::save_session() const {
    return write_private_file(m_folder / "session.json", m_session.dump(2));
}

} // namespace lumvo::phone

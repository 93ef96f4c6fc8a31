#include "phone_state.hpp"

#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <unistd.h>

namespace lumvo::phone {
namespace fs = std::filesystem;
using nlohmann::json;

lumvo::Result<void> write_private_file(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lumvo::make_error("cannot write " + temporary.string());
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    std::error_code error;
    if (!written || !synced || (fs::rename(temporary, path, error), error)) {
        fs::remove(temporary, error);
        return lumvo::make_error("cannot write " + path.string());
    }
    return lumvo::ok();
}

lumvo::Result<std::string> read_file(const fs::path& path) {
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
        auto text = read_file(keys_path);
        if (!text.has_value()) {
            return text.error();
        }
        const json stored = json::parse(text.value(), nullptr, false);
        if (!stored.is_object() || !stored.value("secret_key", json()).is_string()) {
            return lumvo::make_error(keys_path.string() + " is damaged");
        }
        auto secret = base64_decode(stored["secret_key"].get<std::string>());
        if (!secret.has_value()) {
            return secret.error();
        }
        auto pair = key_pair_from_secret(secret.value());
        if (!pair.has_value()) {
            return pair.error();
        }
        state.m_keys = std::move(pair).value();
        state.m_installation_id = stored.value("installation_id", "");
    } else {
        state.m_keys = generate_key_pair();
        unsigned char id[16];
        randombytes_buf(id, sizeof id);
        char hex[33];
        sodium_bin2hex(hex, sizeof hex, id, sizeof id);
        state.m_installation_id = hex;
        const json stored = {{"secret_key", base64_encode(state.m_keys.secret_key)},
                             {"installation_id", state.m_installation_id}};
        if (auto saved = write_private_file(keys_path, stored.dump()); !saved.has_value()) {
            return saved.error();
        }
    }
    const fs::path session_path = folder / "session.json";
    if (fs::exists(session_path)) {
        auto text = read_file(session_path);
        if (text.has_value()) {
            json stored = json::parse(text.value(), nullptr, false);
            if (stored.is_object()) {
                state.m_session = std::move(stored);
            }
        }
    }
    return state;
}

std::string PhoneState::user_id() const {
    auto user = m_session.find("user");
    if (user == m_session.end() || !user->is_object()) {
        return "";
    }
    return user->value("id", "");
}

lumvo::Result<void> PhoneState::save_session() const {
    return write_private_file(m_folder / "session.json", m_session.dump(2));
}

} // namespace lumvo::phone

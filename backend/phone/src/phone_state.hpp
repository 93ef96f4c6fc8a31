#pragma once

#include "envelope.hpp"
#include "util/private_file.hpp"

#include <filesystem>
#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace lumvo::phone {

// What a phone keeps between runs, in its own folder: its key pair ("keys.json") and its
// session and device row ("session.json"). Both files are readable by the user alone.
class PhoneState {
  public:
    static lumvo::Result<PhoneState> open(const std::filesystem::path& folder);

    const KeyPair& keys() const { return m_keys; }
    std::string public_key_b64() const { return base64_encode(m_keys.public_key); }
    const std::string& installation_id() const { return m_installation_id; }

    nlohmann::json& session() { return m_session; }
    std::string access_token() const { return m_session.value("access_token", ""); }
    std::string user_id() const;
    std::string device_id() const { return m_session.value("device_id", ""); }

    lumvo::Result<void> save_session() const;

  private:
    std::filesystem::path m_folder;
    KeyPair m_keys;
    std::string m_installation_id;
    nlohmann::json m_session = nlohmann::json::object();
};

using backend::write_private_file;
lumvo::Result<std::string> read_file(const std::filesystem::path& path);

} // namespace lumvo::phone

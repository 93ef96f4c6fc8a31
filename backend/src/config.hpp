#pragma once

#include <chrono>
#include <lumvo_server/result.hpp>
#include <string>
#include <vector>

namespace lumvo::backend {

// Everything lumvo-backend can be told. Defaults match the front end's default
// build-time settings (config/build-settings.env), so a fresh checkout needs no flags.
struct Config {
    unsigned short port = 0;
    std::string data_dir;
    std::string cert_file;
    std::string key_file;
    std::chrono::seconds token_lifetime{3600};
    // How long a refresh token that was already exchanged is still accepted, for windows
    // that refresh on their own with the same token at about the same time.
    std::chrono::seconds refresh_reuse_grace{10};
    std::chrono::seconds pairing_lifetime{300};
    // After five wrong passwords in a row for one address, sign-ins with that address answer
    // 429 until this long has passed since the last failure.
    std::chrono::seconds sign_in_lockout{60};
    std::chrono::seconds code_lifetime{300};
    // Empty: generated once and kept in <data_dir>/jwt-secret.
    std::string jwt_secret;
    std::string anon_key;
    std::string s3_region;
    std::string s3_access_key;
    std::string s3_secret_key;
    // Empty: a random one for this run, printed at start.
    std::string admin_token;
    int threads = 4;
};

// Reads options, then the environment, then the built-in defaults. `--help` and errors
// come back as an Error whose message is the text to print.
lumvo::Result<Config> parse_config(const std::vector<std::string>& args);

std::string usage_text();

} // namespace lumvo::backend

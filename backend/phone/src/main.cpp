// lumvo-phone: a simulated phone of a Lumvo account, for tests and demonstrations.

#include "commands.hpp"

#include <curl/curl.h>
#include <iostream>
#include <sodium.h>
#include <string>

namespace {

constexpr const char* usage_text = R"(usage: lumvo-phone --state FOLDER COMMAND [options]

Settings come from the environment (SUPABASE_URL, SUPABASE_ANON_KEY, LUMVO_WEB_ORIGIN,
BUCKET_ENDPOINT, BUCKET_REGION, BUCKET_ACCESS_KEY, BUCKET_SECRET_KEY, LUMVO_CA_FILE) and
default to the local lumvo-backend. `send --bad empty-content` and `--bad unnamed-sender`
use the backend's test controls and need its admin token in LUMVO_ADMIN_TOKEN.

commands:
  signup --email E --password P        create an account and keep its session
  signin --email E --password P        sign in and keep the session
  register [--type mobile|web] [--name N] [--platform P] [--public-key TEXT | --no-public-key]
                                       register this phone with its public key
  devices                              list the account's devices
  approve LINK|CHANNEL_ID              approve a pairing ("lumvo://p?c=<id>" or the id)
  send --to DEVICE (--text T | --link URL | --image PATH | --file PATH)
       [--batch ID] [--mime M] [--name N]
       [--bad wrong-receiver|empty-content|unnamed-sender|other-key|bad-bucket|outside-account|missing-blob]
  receive --out FOLDER                 open every transfer sent to this phone
  presence --interval-ms N --duration-ms N [--clock-offset-ms N] [--device-id ID]
  revoke --device-id TEXT [--row-id ID] [--keep-active]
  last-seen [--device-id ID] [--at ISO-8601]   write a device's last_seen
  identity                             print the public key, user and device ids
  seal --to-key B64 (--text T | --link URL | --plaintext JSON)
  open (--envelope TEXT | --envelope-file PATH)
  encrypt-file --in PATH --out PATH    prints the file key and nonce
  decrypt-file --in PATH --out PATH --key B64 --nonce B64
)";

} // namespace

int main(int argc, char** argv) {
    // Both libraries must be initialised before anything else uses them. sodium_init returns 1
    // when it has already run, so only a negative value is a failure.
    if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::cerr << "lumvo-phone: cannot initialise its libraries\n";
        return 1;
    }
    std::string state;
    std::string command;
    lumvo::phone::Arguments arguments;
    // Options may stand before or after the command, since words are sorted by their form and not
    // by position.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.starts_with("--")) {
            std::string name = word.substr(2);
            std::string value;
            // Splits at the first "=" only: "--text=a=b" gives the name "text" and the value
            // "a=b".
            if (auto equals = name.find('='); equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
            } else if (i + 1 < argc && !std::string(argv[i + 1]).starts_with("--")) {
                value = argv[++i];
            }
            if (name == "state") {
                state = value;
            } else if (name == "help") {
                std::cout << usage_text;
                return 0;
            } else {
                // A flag without a value is stored with an empty string, which still records that
                // it was given. When an option is repeated, the last one wins.
                arguments.options[name] = value;
            }
        } else if (command.empty()) {
            command = word;
        } else {
            arguments.positional.push_back(word);
        }
    }
    if (command.empty()) {
        std::cerr << usage_text;
        // Exit status 2 marks a missing command, 1 a failed one, so scripts can tell them apart.
        return 2;
    }
    auto result = lumvo::phone::run_command(state, command, arguments);
    // Must follow run_command, as libcurl may not be used after this.
    curl_global_cleanup();
    if (!result.has_value()) {
        std::cerr << "lumvo-phone: " << result.error().message << "\n";
        return 1;
    }
    return 0;
}

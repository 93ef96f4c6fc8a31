/*
 * Looks up a sub-command by name, builds the Phone it works on and calls its handler. The handler
 * gets the opened state and an API client configured from the environment, and its result is
 * returned unchanged.
 */
#include "commands.hpp"

#include "commands/handlers.hpp"
#include "commands/phone.hpp"

#include <map>

namespace lumvo::phone {

namespace {

using Handler = lumvo::Result<void> (*)(Phone&, const Arguments&);

// Built on the first call and shared afterwards. A new sub-command needs a row here as well as its
// declaration in handlers.hpp.
const std::map<std::string, Handler, std::less<>>& command_table() {
    static const std::map<std::string, Handler, std::less<>> table{
        {"signup", handlers::signup},
        {"signin", handlers::signin},
        {"register", handlers::register_device},
        {"devices", handlers::devices},
        {"identity", handlers::identity},
        {"approve", handlers::approve},
        {"send", handlers::send},
        {"receive", handlers::receive},
        {"presence", handlers::presence},
        {"revoke", handlers::revoke},
        {"last-seen", handlers::last_seen},
        {"seal", handlers::seal},
        {"open", handlers::open},
        {"encrypt-file", handlers::encrypt_file},
        {"decrypt-file", handlers::decrypt_file},
    };
    return table;
}

} // namespace

lumvo::Result<void> run_command(const std::string& state_folder, const std::string& command,
                                const Arguments& arguments) {
    // The folder name and the command are checked before the state is opened, so a mistyped
    // command ends without touching the folder.
    if (state_folder.empty()) {
        return lumvo::make_error("--state FOLDER is required");
    }
    const auto found = command_table().find(command);
    if (found == command_table().end()) {
        return lumvo::make_error("unknown command \"" + command + "\" (see --help)");
    }
    LUMVO_TRY(state, PhoneState::open(state_folder));
    Phone phone{std::move(state), BackendApi(Settings::from_environment())};
    return found->second(phone, arguments);
}

} // namespace lumvo::phone

#include "command_arguments.hpp"
#include "commands.hpp"

namespace lumvo::commands {

// The path is handed over exactly as the page sent it: the launcher takes it as its one
// argument, never through a shell.
void open_file(const CommandEnvironment& environment, framework::Invocation call) {
    auto path = CommandArguments("open_file", call).string("path");
    if (!path.has_value()) {
        return call.reject(path.error().message);
    }
    auto started = environment.services.launcher->open(path.value());
    if (!started.has_value()) {
        return call.reject(started.error().message);
    }
    call.resolve(nullptr);
}

} // namespace lumvo::commands

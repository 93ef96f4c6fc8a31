#pragma once

#include "commands/command_environment.hpp"
#include "framework/command_table.hpp"
#include "framework/invocation.hpp"

namespace lumvo {

// The seven native commands, each run as a task of its own on the environment's runtime.
framework::CommandTable native_commands(const CommandEnvironment& environment);

// The application's handler of every page call whose name is not "plugin:...". For one
// of the seven native commands it starts the command as a task of its own and returns
// true at once; the task answers the call. Any other name is left untouched for the
// framework to answer, and the result is false. Runs on the UI thread and never waits.
bool dispatch_command(const CommandEnvironment& environment, framework::Invocation&& call);

// The handler to register with the application builder. Each call brings its
// application, whose runtime and desktop services the commands use.
framework::CommandHandler make_command_handler();

} // namespace lumvo

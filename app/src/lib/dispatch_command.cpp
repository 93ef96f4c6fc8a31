/*
 * Connects page calls to the native commands through a table of names and handlers. A call enters
 * through the registered handler, which takes the runtime and services from the call's application
 * and looks the name up. Most commands share one wrapper and run entirely in a task; the device
 * information handler starts on the UI thread and spawns its own. In both cases an exception from
 * the command becomes a rejection, so the page is not left waiting.
 */
#include "dispatch_command.hpp"

#include "commands/commands.hpp"
#include "framework/app_handle.hpp"

#include <exception>
#include <string_view>

namespace lumvo {

namespace {

// A command that throws still answers its call, with the exception's text.
template <typename Body>
void answer_even_if_thrown(const std::shared_ptr<framework::Responder>& responder, Body body) {
    try {
        body();
    } catch (const std::exception& error) {
        responder->reject(error.what());
    }
}

using Command = void (*)(const CommandEnvironment&, framework::Invocation);

// Adapts a command function to the table's handler type. The environment is captured by value
// because the caller's object may be gone when the task runs; the one in make_command_handler is a
// local.
framework::CommandTable::Handler in_task(const CommandEnvironment& environment, Command command) {
    return [environment, command](framework::Invocation&& call) {
        // The responder is copied out first: the next line moves the call into the command, and a
        // rejection after a throw still needs a way to answer.
        const auto responder = call.responder;
        answer_even_if_thrown(responder, [&] { command(environment, std::move(call)); });
    };
}

} // namespace

framework::CommandTable native_commands(const CommandEnvironment& environment) {
    using framework::RunsOn;
    framework::CommandTable table;
    table.add("copy_to_clipboard", RunsOn::Task, in_task(environment, commands::copy_to_clipboard));
    table.add("read_clipboard", RunsOn::Task, in_task(environment, commands::read_clipboard));
    table.add("show_notification", RunsOn::Task, in_task(environment, commands::show_notification));
    table.add("generate_qr_code", RunsOn::Task,
              in_task(environment, [](const CommandEnvironment&, framework::Invocation call) {
                  commands::generate_qr_code(std::move(call));
              }));
    table.add("save_file", RunsOn::Task, in_task(environment, commands::save_file));
    table.add("open_file", RunsOn::Task, in_task(environment, commands::open_file));
    // Reads nothing of the call: only the reply channel goes into the task, and the rest
    // of the call (whatever a page sent with it) ends here, on the UI thread.
    table.add("get_device_info", RunsOn::UiThread,
              [&runtime = environment.runtime,
               host = environment.services.host_info](framework::Invocation&& call) {
                  // An rvalue reference alone takes nothing over. Moving into a local makes this
                  // handler the owner, so what remains of the call is destroyed when it returns.
                  framework::Invocation released = std::move(call);
                  runtime.spawn([host, responder = std::move(released.responder)] {
                      answer_even_if_thrown(responder,
                                            [&] { commands::get_device_info(*host, *responder); });
                  });
              });
    return table;
}

// The table is built anew for each call, which binds its handlers to this call's environment and
// not to an earlier one.
bool dispatch_command(const CommandEnvironment& environment, framework::Invocation&& call) {
    return native_commands(environment)
        .dispatch(call.command, std::move(call), environment.runtime);
}

framework::CommandHandler make_command_handler() {
    return [](framework::Invocation&& call) {
        // Without an application there is no runtime or service to use, so the call is declined
        // before anything is moved out of it.
        if (call.app == nullptr) {
            return false;
        }
        const CommandEnvironment environment{call.app->runtime(), call.app->services()};
        return dispatch_command(environment, std::move(call));
    };
}

} // namespace lumvo

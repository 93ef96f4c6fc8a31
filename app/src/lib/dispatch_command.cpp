#include "dispatch_command.hpp"

#include "commands/commands.hpp"
#include "framework/app_handle.hpp"

#include <exception>
#include <optional>
#include <string_view>

namespace lumvo {

namespace {

enum class Command {
    copy_to_clipboard,
    read_clipboard,
    show_notification,
    get_device_info,
    generate_qr_code,
    save_file,
    open_file,
};

// Byte-exact, case-sensitive, whole-name matching. The length decides which names are
// compared at all, so most foreign names cost one length test.
std::optional<Command> match(std::string_view name) {
    switch (name.size()) {
    case 9:
        if (name == "save_file") {
            return Command::save_file;
        }
        if (name == "open_file") {
            return Command::open_file;
        }
        break;
    case 14:
        if (name == "read_clipboard") {
            return Command::read_clipboard;
        }
        break;
    case 15:
        if (name == "get_device_info") {
            return Command::get_device_info;
        }
        break;
    case 16:
        if (name == "generate_qr_code") {
            return Command::generate_qr_code;
        }
        break;
    case 17:
        if (name == "copy_to_clipboard") {
            return Command::copy_to_clipboard;
        }
        if (name == "show_notification") {
            return Command::show_notification;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

void run_command(Command command, const CommandEnvironment& environment,
                 framework::Invocation call) {
    switch (command) {
    case Command::copy_to_clipboard:
        return commands::copy_to_clipboard(environment, std::move(call));
    case Command::read_clipboard:
        return commands::read_clipboard(environment, std::move(call));
    case Command::show_notification:
        return commands::show_notification(environment, std::move(call));
    case Command::generate_qr_code:
        return commands::generate_qr_code(std::move(call));
    case Command::save_file:
        return commands::save_file(environment, std::move(call));
    case Command::open_file:
        return commands::open_file(environment, std::move(call));
    case Command::get_device_info:
        break; // started apart: it never receives the call
    }
}

// A command that throws still answers its call, with the exception's text.
template <typename Body>
void answer_even_if_thrown(const std::shared_ptr<framework::Responder>& responder, Body body) {
    try {
        body();
    } catch (const std::exception& error) {
        responder->reject(error.what());
    }
}

} // namespace

bool dispatch_command(const CommandEnvironment& environment, framework::Invocation&& call) {
    const auto command = match(call.command);
    if (!command) {
        return false;
    }
    if (*command == Command::get_device_info) {
        // Only the reply channel goes into the task; the rest of the call ends here.
        framework::Invocation released = std::move(call);
        environment.runtime.spawn([host = environment.services.host_info,
                                   responder = std::move(released.responder)] {
            answer_even_if_thrown(responder, [&] { commands::get_device_info(*host, *responder); });
        });
        return true;
    }
    environment.runtime.spawn([environment, command = *command, call = std::move(call)]() mutable {
        const auto responder = call.responder;
        answer_even_if_thrown(responder,
                              [&] { run_command(command, environment, std::move(call)); });
    });
    return true;
}

framework::CommandHandler make_command_handler() {
    return [](framework::Invocation&& call) {
        if (call.app == nullptr || !match(call.command)) {
            return false;
        }
        const CommandEnvironment environment{call.app->runtime(), call.app->services()};
        return dispatch_command(environment, std::move(call));
    };
}

} // namespace lumvo

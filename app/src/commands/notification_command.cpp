/*
 * Shows a system notification from the call's title and body. The title is read first, so a call
 * lacking both is refused for the title, and each failure returns at once, which keeps it to one
 * answer.
 */
#include "command_arguments.hpp"
#include "commands.hpp"

namespace lumvo::commands {

void show_notification(const CommandEnvironment& environment, framework::Invocation call) {
    CommandArguments arguments("show_notification", call);
    auto title = arguments.string("title");
    if (!title.has_value()) {
        return call.reject(title.error().message);
    }
    auto body = arguments.string("body");
    if (!body.has_value()) {
        return call.reject(body.error().message);
    }
    auto shown = environment.services.notifier->show(title.value(), body.value());
    if (!shown.has_value()) {
        return call.reject(shown.error().message);
    }
    call.resolve(nullptr);
}

} // namespace lumvo::commands

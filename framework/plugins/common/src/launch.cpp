/*
 * Opens the target named by a command's argument through the launcher service, after the caller's
 * scope check has admitted it. The work runs as a task on the runtime, which also answers the
 * call.
 */
#include "framework/plugins/launch.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

void launch_in_scope(PluginContext& context, Invocation&& call, std::string_view key,
                     ScopeCheck check) {
    // The key is copied because the view may not outlive this function; `context` is held by
    // reference and must outlive the task.
    context.runtime().spawn([&context, key = std::string(key), check = std::move(check),
                             call = std::move(call)] {
        auto opened = [&]() -> Result<void> {
            // Keeps what follows the first '|': "a|open" gives "open". Without a '|', npos + 1
            // wraps to 0 and the whole name stays.
            auto command = call.command.substr(call.command.find('|') + 1);
            Arguments args(call.args, command);
            FRAMEWORK_TRY(target, args.string(key));
            FRAMEWORK_TRY(program, args.optional_string("with"));
            if (program)
                return make_error("opening with a chosen program is not supported: " + *program);
            FRAMEWORK_TRY_VOID(check(context.scopes(), target));
            if (!context.services().launcher)
                return make_error(missing_service_text("launcher"));
            return context.services().launcher->open(target);
        }();
        answer(call, opened);
    });
}

} // namespace framework::plugins

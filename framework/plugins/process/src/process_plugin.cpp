/*
 * Ends or restarts the application through the app_control service. prepare has to succeed before
 * a command runs, since the handlers use app_control without checking it again. Both commands run
 * on the UI thread and answer with null on success or with an error text.
 */
#include "framework/plugins/process_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

#include <limits>

namespace framework::plugins {

Result<void> ProcessPlugin::prepare(PluginContext& context) {
    if (!context.services().app_control)
        return make_error("the process plugin needs the application's exit control");
    return {};
}

CommandTable ProcessPlugin::make_commands() {
    CommandTable table;
    table.add("exit", RunsOn::UiThread, [this](Invocation&& call) {
        auto code = Arguments(call.args, "exit").integer("code");
        if (!code.has_value()) {
            call.reject(code.error().message);
        } else if (code.value() < std::numeric_limits<int>::min() ||
                   code.value() > std::numeric_limits<int>::max()) {
            // The argument is read as a wider integer, so the range is checked before the cast to
            // int; 1099511627776 is refused here instead of being cut to another exit code.
            call.reject("exit code out of range: " + std::to_string(code.value()));
        } else {
            // Answer first: once the loop ends, no answer can reach the page.
            call.resolve(nullptr);
            context().services().app_control->exit(static_cast<int>(code.value()));
        }
    });
    table.add("restart", RunsOn::UiThread, [this](Invocation&& call) {
        // Ending this process only once its replacement runs; otherwise the page hears why.
        if (auto restarted = context().services().app_control->restart(); !restarted.has_value()) {
            call.reject(restarted.error().message);
        } else {
            call.resolve(nullptr);
        }
    });
    return table;
}

} // namespace framework::plugins

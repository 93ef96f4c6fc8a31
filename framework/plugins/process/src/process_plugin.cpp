#include "framework/plugins/process_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

#include <limits>

namespace framework::plugins {

Result<void> ProcessPlugin::initialize(PluginContext& context) {
    if (!context.services().app_control)
        return make_error("the process plugin needs the application's exit control");
    m_context = &context;
    return {};
}

bool ProcessPlugin::handle(std::string_view command, Invocation&& call) {
    auto& control = *m_context->services().app_control;
    if (command == "exit") {
        auto code = Arguments(call.args, command).integer("code");
        if (!code.has_value()) {
            call.reject(code.error().message);
        } else if (code.value() < std::numeric_limits<int>::min() ||
                   code.value() > std::numeric_limits<int>::max()) {
            call.reject("exit code out of range: " + std::to_string(code.value()));
        } else {
            // Answer first: once the loop ends, no answer can reach the page.
            call.resolve(nullptr);
            control.exit(static_cast<int>(code.value()));
        }
        return true;
    }
    if (command == "restart") {
        // Ending this process only once its replacement runs; otherwise the page hears why.
        if (auto restarted = control.restart(); !restarted.has_value()) {
            call.reject(restarted.error().message);
        } else {
            call.resolve(nullptr);
        }
        return true;
    }
    return false;
}

} // namespace framework::plugins

#include "framework/plugins/shell_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"
#include "framework/plugins/launch.hpp"

#include <set>

namespace framework::plugins {

Result<void> ShellPlugin::initialize(PluginContext& context) {
    m_context = &context;
    return {};
}

bool ShellPlugin::handle(std::string_view command, Invocation&& call) {
    static const std::set<std::string_view> process_commands{"execute", "spawn", "stdin_write",
                                                             "kill"};
    if (process_commands.contains(command)) {
        call.reject(unsupported_text(name(), command));
        return true;
    }
    if (command != "open")
        return false;
    launch_in_scope(*m_context, std::move(call), "path",
                    [](const ScopeGuard& scopes, const std::string& target) {
                        return scopes.check_shell_open(target);
                    });
    return true;
}

} // namespace framework::plugins

/*
 * Serves the shell commands: open hands the page's "path" argument to launch_in_scope together
 * with check_shell_open as the scope test, and execute is registered as unsupported, so calling it
 * gets an error answer.
 */
#include "framework/plugins/shell_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"
#include "framework/plugins/launch.hpp"

#include <set>

namespace framework::plugins {

CommandTable ShellPlugin::make_commands() {
    CommandTable table;
    add_unsupported(table, name(), {"execute"});
    table.add("open", RunsOn::UiThread, [this](Invocation&& call) {
        launch_in_scope(context(), std::move(call), "path",
                        [](const ScopeGuard& scopes, const std::string& target) {
                            return scopes.check_shell_open(target);
                        });
    });
    return table;
}

} // namespace framework::plugins

/*
 * Builds the shared refusal texts and registers commands that do nothing but reject with one.
 */
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

// For example, "clipboard-manager" and "read_image" give "plugin:clipboard-manager|read_image is
// not supported on this desktop".
std::string unsupported_text(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command) +
           " is not supported on this desktop";
}

template <typename Names>
void add_each_unsupported(CommandTable& table, std::string_view plugin, const Names& commands) {
    for (auto command : commands) {
        // The text is built now and owned by the handler, because the `plugin` and `command` views
        // may be gone when a call arrives. Rejecting with it does no blocking work, so the UI
        // thread suffices.
        table.add(
            std::string(command), RunsOn::UiThread,
            [text = unsupported_text(plugin, command)](Invocation&& call) { call.reject(text); });
    }
}

void add_unsupported(CommandTable& table, std::string_view plugin,
                     std::initializer_list<std::string_view> commands) {
    add_each_unsupported(table, plugin, commands);
}

void add_unsupported(CommandTable& table, std::string_view plugin,
                     const std::set<std::string_view>& commands) {
    add_each_unsupported(table, plugin, commands);
}

std::string missing_service_text(std::string_view service) {
    return "this application has no " + std::string(service);
}

} // namespace framework::plugins

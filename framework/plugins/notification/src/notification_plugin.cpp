/*
 * Shows desktop notifications for `notify` and `show`, which share one handler: it takes the title
 * and body from the "options" object and passes them to the notifier among the context's services.
 * The permission queries answer fixed values without touching a service, and the remaining names
 * are registered as unsupported.
 */
#include "framework/plugins/notification_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

#include <set>

namespace framework::plugins {

namespace {

const std::set<std::string_view> unsupported_commands{
    "batch",       "cancel",        "create_channel",        "delete_channel",    "get_active",
    "get_pending", "list_channels", "register_action_types", "register_listener", "remove_active"};

} // namespace

CommandTable NotificationPlugin::make_commands() {
    CommandTable table;
    for (std::string_view command : {"notify", "show"}) {
        table.add(std::string(command), RunsOn::Task, [this, command](Invocation&& call) {
            auto shown = [&]() -> Result<void> {
                Arguments args(call.args, command);
                FRAMEWORK_TRY(options, args.options("options"));
                Arguments fields(options, command);
                // The title is required and is read before the notifier is looked up, so a call
                // without one reports the argument even when there is no notifier.
                FRAMEWORK_TRY(title, fields.string("title"));
                FRAMEWORK_TRY(body, fields.optional_string("body"));
                auto& notifier = context().services().notifier;
                if (!notifier)
                    return make_error(missing_service_text("notification service"));
                // A missing body is shown as an empty string.
                return notifier->show(title, body.value_or(""));
            }();
            answer(call, shown);
        });
    }
    table.add("is_permission_granted", RunsOn::UiThread,
              [](Invocation&& call) { call.resolve(true); });
    table.add({"request_permission", "permission_state", "check_permissions"}, RunsOn::UiThread,
              [](Invocation&& call) { call.resolve("granted"); });
    add_unsupported(table, name(), unsupported_commands);
    return table;
}

} // namespace framework::plugins

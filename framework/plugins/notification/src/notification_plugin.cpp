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

Result<void> NotificationPlugin::initialize(PluginContext& context) {
    m_context = &context;
    return {};
}

bool NotificationPlugin::handle(std::string_view command, Invocation&& call) {
    if (command == "notify" || command == "show") {
        m_context->runtime().spawn([this, command = std::string(command), call = std::move(call)] {
            auto shown = [&]() -> Result<void> {
                Arguments args(call.args, command);
                FRAMEWORK_TRY(options, args.options("options"));
                Arguments fields(options, command);
                FRAMEWORK_TRY(title, fields.string("title"));
                FRAMEWORK_TRY(body, fields.optional_string("body"));
                auto& notifier = m_context->services().notifier;
                if (!notifier)
                    return make_error(missing_service_text("notification service"));
                return notifier->show(title, body.value_or(""));
            }();
            answer(call, shown);
        });
        return true;
    }
    if (command == "is_permission_granted") {
        call.resolve(true);
        return true;
    }
    if (command == "request_permission" || command == "permission_state" ||
        command == "check_permissions") {
        call.resolve("granted");
        return true;
    }
    if (unsupported_commands.contains(command)) {
        call.reject(unsupported_text(name(), command));
        return true;
    }
    return false;
}

} // namespace framework::plugins

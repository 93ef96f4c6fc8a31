#include "framework/plugins/http_plugin.hpp"

#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

Result<void> HttpPlugin::initialize(PluginContext& context) {
    m_context = &context;
    return {};
}

bool HttpPlugin::handle(std::string_view command, Invocation&& call) {
    Arguments args(call.args, command);
    if (command == "fetch") {
        auto refused = [&]() -> Result<void> {
            FRAMEWORK_TRY(config, args.options("clientConfig"));
            FRAMEWORK_TRY(url, Arguments(config, command).string("url"));
            if (auto scoped = m_context->scopes().check_http_url(url); !scoped.has_value())
                return scoped.error();
            // Only reachable with a scope that grants URLs, which this application has not:
            // there is no native HTTP client behind this plugin.
            return make_error(unsupported_text(name(), command));
        }();
        answer(call, refused);
        return true;
    }
    if (command == "fetch_send" || command == "fetch_read_body" || command == "fetch_cancel" ||
        command == "fetch_cancel_body") {
        // Since `fetch` never starts a request, no request id is ever valid.
        auto rid = args.unsigned_integer("rid");
        if (!rid.has_value())
            call.reject(rid.error().message);
        else
            call.reject("no request with id " + std::to_string(rid.value()));
        return true;
    }
    return false;
}

} // namespace framework::plugins

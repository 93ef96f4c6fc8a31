#include "framework/plugins/http_plugin.hpp"

#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

CommandTable HttpPlugin::make_commands() {
    CommandTable table;
    table.add("fetch", RunsOn::UiThread, [this](Invocation&& call) {
        auto refused = [&]() -> Result<void> {
            FRAMEWORK_TRY(config, Arguments(call.args, "fetch").options("clientConfig"));
            FRAMEWORK_TRY(url, Arguments(config, "fetch").string("url"));
            FRAMEWORK_TRY_VOID(context().scopes().check_http_url(url));
            // Only reachable with a scope that grants URLs, which this application has not:
            // there is no native HTTP client behind this plugin.
            return make_error(unsupported_text(name(), "fetch"));
        }();
        answer(call, refused);
    });
    // Since `fetch` never starts a request, no request id is ever valid.
    for (std::string_view command :
         {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
        table.add(std::string(command), RunsOn::UiThread, [command](Invocation&& call) {
            auto rid = Arguments(call.args, command).unsigned_integer("rid");
            if (!rid.has_value())
                call.reject(rid.error().message);
            else
                call.reject("no request with id " + std::to_string(rid.value()));
        });
    }
    return table;
}

} // namespace framework::plugins

/*
 * Answers the page's plain-text clipboard commands through the desktop clipboard service, turning
 * a missing service, a bad argument or a failed call into a rejection.
 */
#include "framework/plugins/clipboard_manager_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

CommandTable ClipboardManagerPlugin::make_commands() {
    CommandTable table;
    // The constructor builds this table before `initialize` stores the context, so the handler
    // captures `this` and calls `context()` only when it runs.
    table.add("write_text", RunsOn::Task, [this](Invocation&& call) {
        if (!context().services().clipboard)
            return call.reject(missing_service_text("clipboard"));
        auto text = Arguments(call.args, "write_text").string("text");
        if (!text.has_value())
            return call.reject(text.error().message);
        answer(call, context().services().clipboard->write_text(text.value()));
    });
    table.add("read_text", RunsOn::Task, [this](Invocation&& call) {
        if (!context().services().clipboard)
            return call.reject(missing_service_text("clipboard"));
        auto text = context().services().clipboard->read_text();
        if (!text.has_value())
            return call.reject(text.error().message);
        // The outer Result has succeeded here; nullopt inside it means no text. An empty string is
        // still a value and resolves as "".
        if (!text.value())
            return call.reject("The clipboard contents were not available in the requested "
                               "format or the clipboard is empty.");
        call.resolve(*text.value());
    });
    add_unsupported(table, name(), {"read_image"});
    return table;
}

} // namespace framework::plugins

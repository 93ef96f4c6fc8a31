#include "framework/plugins/clipboard_manager_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

Result<void> ClipboardManagerPlugin::initialize(PluginContext& context) {
    m_context = &context;
    return {};
}

bool ClipboardManagerPlugin::handle(std::string_view command, Invocation&& call) {
    if (command != "read_text" && command != "write_text")
        return false;
    m_context->runtime().spawn([this, command = std::string(command), call = std::move(call)] {
        if (!m_context->services().clipboard)
            return call.reject(missing_service_text("clipboard"));
        auto& clipboard = *m_context->services().clipboard;
        if (command == "write_text") {
            auto text = Arguments(call.args, command).string("text");
            if (!text.has_value())
                return call.reject(text.error().message);
            return answer(call, clipboard.write_text(text.value()));
        }
        auto text = clipboard.read_text();
        if (!text.has_value())
            return call.reject(text.error().message);
        if (!text.value())
            return call.reject("The clipboard contents were not available in the requested "
                               "format or the clipboard is empty.");
        call.resolve(*text.value());
    });
    return true;
}

} // namespace framework::plugins

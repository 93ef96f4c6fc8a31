#include "command_arguments.hpp"
#include "commands.hpp"
#include "utf8.hpp"

namespace lumvo::commands {

namespace {

constexpr const char* no_text_text =
    "The clipboard contents were not available in the requested format or the clipboard is "
    "empty.";

} // namespace

void copy_to_clipboard(const CommandEnvironment& environment, framework::Invocation call) {
    auto text = CommandArguments("copy_to_clipboard", call).string("text");
    if (!text.has_value()) {
        return call.reject(text.error().message);
    }
    auto written = environment.services.clipboard->write_text(text.value());
    if (!written.has_value()) {
        return call.reject(written.error().message);
    }
    call.resolve(nullptr);
}

void read_clipboard(const CommandEnvironment& environment, framework::Invocation call) {
    auto text = environment.services.clipboard->read_text();
    if (!text.has_value()) {
        return call.reject(text.error().message);
    }
    if (!text.value()) {
        return call.reject(no_text_text);
    }
    // Another program may have put bytes on the clipboard that are no UTF-8; a JSON
    // string cannot carry them.
    call.resolve(to_utf8_lossy(*text.value()));
}

} // namespace lumvo::commands

#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace framework::platform::gtk {

// WebKit carries a URL scheme response to the page in 8 KiB messages, about 350 ms for
// 50 MB. A large binary answer instead goes as one memory file to the web process
// extension (web_extension/), which gives it to the page's bridge as an ArrayBuffer under
// `token`; the call's own response then only names the token. About three times faster.

// Where the extension is built: beside the executable. nullopt when it is missing, and
// every answer then takes the URL scheme.
std::optional<std::filesystem::path> bytes_extension_directory();

// Hands `bytes` to the bridge of the page in `view` under `token`, which the page chose
// for the call and refuses once it no longer waits for it. `done` gets nullopt once the
// page holds them, or the bytes back when they could not be handed over (the page moved
// on or refused them, no extension), to be sent the slow way; an error only when they
// were lost on the way. While the page is asked, only the memory file holds them. UI
// thread.
void deliver_bytes(WebKitWebView* view, const std::string& token, Bytes bytes,
                   std::function<void(Result<std::optional<Bytes>>)> done);

} // namespace framework::platform::gtk

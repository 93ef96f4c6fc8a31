#pragma once

#include "framework/config.hpp"
#include "framework/plugin.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace framework {

class AppCore;
class WindowImpl;

std::unique_ptr<Plugin> make_window_service(AppCore& core);
std::unique_ptr<Plugin> make_webview_service(AppCore& core);
std::unique_ptr<Plugin> make_event_service(AppCore& core);
std::unique_ptr<Plugin> make_app_service(AppCore& core);
std::unique_ptr<Plugin> make_path_service(AppCore& core);

// A window record from the page's options (camelCase keys, as the page-side API sends
// them); unset fields keep the defaults of a configured window.
Result<WindowConfig> window_config_from_json(const nlohmann::json& options);

// Runs `command` on the window the call names in `label` (the calling window when it
// names none) and answers with its result; a missing window is answered
// "<kind> not found: <label>".
void answer_for_window(AppCore& core, const Invocation& call, std::string_view kind,
                       const std::function<Result<nlohmann::json>(WindowImpl&)>& command);

// Makes a window from a page's request and answers the call exactly once: null when the
// window and its webview exist, or the failure text.
void create_from_page(AppCore& core, Invocation&& call);

} // namespace framework

#pragma once

#include "framework/result.hpp"

#include <functional>
#include <string>

namespace framework {

// Where the calling page came from. Local content is a page served from the
// application's own URL scheme; anything else is remote, with its URL.
enum class PageOrigin { Local, Remote };

// One page call as the access check sees it, before anything runs.
struct AccessRequest {
    std::string command;       // the name exactly as the page sent it
    std::string window_label;  // the calling window
    std::string webview_label; // the calling webview (each window has one, same label)
    PageOrigin origin = PageOrigin::Local;
    std::string url; // the calling page's URL
};

// Decides whether a page call may run. An error refuses it, and its message is the one
// failure text the page receives (for example "Command plugin:window|destroy not
// allowed by ACL"). Called on the UI thread for every call, before the call reaches a
// plugin, a core service or the application's command handler. The default, used when
// the builder is given none, allows the application's own commands from local content
// only and every "plugin:" command from local content.
using AccessCheck = std::function<Result<void>(const AccessRequest& request)>;

} // namespace framework

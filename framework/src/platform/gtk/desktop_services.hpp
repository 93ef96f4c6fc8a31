#pragma once

#include "framework/platform/clipboard.hpp"
#include "framework/platform/host_info.hpp"
#include "framework/platform/launcher.hpp"
#include "framework/platform/notifier.hpp"
#include "framework/platform/user_folders.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The Linux desktop's clipboard, notifications, launcher, host facts and user folders.
// Only the sources behind these factories touch GTK, GLib or D-Bus.
namespace framework::platform::gtk {

// May be made before GTK starts. Calls from other threads are carried to the UI thread
// (the one running the default main context) and wait there for GTK's answer. Without
// an X display every call fails with the clipboard's "not supported" text.
std::shared_ptr<Clipboard> make_clipboard();

// Notifications go to org.freedesktop.Notifications on the session bus under
// `app_name`.
std::shared_ptr<Notifier> make_notifier(std::string app_name);

// Starts `program` (looked up on PATH) with the target as its only argument. The
// default is the desktop's own opener.
std::shared_ptr<Launcher> make_launcher(std::string program = "xdg-open");

// Reads the version from the first of `os_release_files` that exists.
std::shared_ptr<HostInfo> make_host_info(std::vector<std::filesystem::path> os_release_files = {
                                             "/etc/os-release", "/usr/lib/os-release"});

std::shared_ptr<UserFolders> make_user_folders();

} // namespace framework::platform::gtk

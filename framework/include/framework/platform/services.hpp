#pragma once

#include "framework/platform/app_control.hpp"
#include "framework/platform/clipboard.hpp"
#include "framework/platform/deep_links.hpp"
#include "framework/platform/dialogs.hpp"
#include "framework/platform/host_info.hpp"
#include "framework/platform/launcher.hpp"
#include "framework/platform/notifier.hpp"
#include "framework/platform/secret_store.hpp"
#include "framework/platform/user_folders.hpp"

#include <memory>

namespace framework::platform {

// The desktop services that plugins and application commands use, each behind its own
// interface so tests can hand in fakes. The GTK back end fills this at start-up; the
// headless back end fills it with recorders.
struct Services {
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<DeepLinkChannel> deep_links;
    std::shared_ptr<AppControl> app_control;
    std::shared_ptr<HostInfo> host_info;
    std::shared_ptr<UserFolders> user_folders;
};

} // namespace framework::platform

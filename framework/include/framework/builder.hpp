#pragma once

#include "framework/access.hpp"
#include "framework/app_handle.hpp"
#include "framework/config.hpp"
#include "framework/invocation.hpp"
#include "framework/platform/services.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"
#include "framework/scope_guard.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework {

// Runs once on the UI thread after the configured windows exist. An error ends start-up
// with "Failed to setup app: error encountered during setup hook: <error>" and exit
// status 101.
using SetupHook = std::function<Result<void>(AppHandle& app)>;

struct RunOptions {
    // Every webview becomes controllable by WebKitWebDriver (the `--automation` switch).
    bool automation = false;
};

// Describes the application. Filled once, in order; `run` builds and runs it.
class ApplicationBuilder {
  public:
    ApplicationBuilder();
    ~ApplicationBuilder();
    ApplicationBuilder(ApplicationBuilder&&) noexcept;
    ApplicationBuilder& operator=(ApplicationBuilder&&) noexcept;

    // Plugins are initialised in registration order when the application is built.
    ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
    ApplicationBuilder& invoke_handler(CommandHandler handler);
    ApplicationBuilder& setup(SetupHook hook);
    // Decides every page call before it runs; see access.hpp for the default.
    ApplicationBuilder& access_check(AccessCheck check);
    // The file, URL and shell scopes plugins apply; the default admits nothing.
    ApplicationBuilder& scopes(std::shared_ptr<ScopeGuard> scopes);
    // Desktop services (clipboard, notifier, launcher) handed to plugins and commands.
    ApplicationBuilder& services(platform::Services services);
    ApplicationBuilder& context(Context context);
    ApplicationBuilder& options(RunOptions options);

    // Builds the application on the GTK back end and runs its event loop on the calling
    // thread (the main thread). Returns the exit code. A failure while building prints
    // "error while running application: <error>" to standard error and returns 101; a
    // window that cannot be created or a failing setup hook prints "Failed to setup app:
    // ..." and returns 101.
    int run(int argc, char** argv) &&;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// Reads the framework's own command-line switches (`--automation`).
RunOptions parse_run_options(int argc, char** argv);

} // namespace framework

#pragma once

#include "core/event_bus.hpp"
#include "core/window_impl.hpp"
#include "framework/access.hpp"
#include "framework/app_handle.hpp"
#include "framework/builder.hpp"
#include "framework/platform/services.hpp"
#include "framework/plugin.hpp"
#include "framework/scope_guard.hpp"
#include "platform/backend.hpp"
#include "runtime/asio_runtime.hpp"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace framework {

// Everything the builder collected, handed to the application when it runs.
struct ApplicationBuilder::State {
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler command_handler;
    SetupHook setup_hook;
    AccessCheck access_check;
    Context context;
    RunOptions options;
    platform::Services services;
    std::shared_ptr<ScopeGuard> scopes;
};

// The running application: owns the back end, the runtime, the plugins, the windows and
// the event bus, and routes every page call. Lives on the UI thread; the methods marked
// in AppHandle as thread-safe post themselves there.
class AppCore final : public AppHandle, public PluginContext, public platform::BackendHost {
  public:
    AppCore(ApplicationBuilder::State state, std::unique_ptr<platform::Backend> backend,
            std::vector<std::string> arguments);
    ~AppCore() override;

    // Start-up steps, in order. Each failure is fatal to the caller.
    Result<void> start(int argc, char** argv);
    Result<void> initialize_plugins();
    Result<void> create_configured_windows();
    Result<void> run_setup_hook();
    // Runs everything above and the event loop; returns the process exit code.
    int run(int argc, char** argv);

    platform::Backend& backend() { return *m_backend; }
    EventBus& event_bus() { return m_events; }
    std::shared_ptr<WindowImpl> window(std::string_view label);
    Result<std::shared_ptr<WindowImpl>> create_window(WindowConfig config);
    std::string app_url(std::string_view path) const;
    bool is_local_url(std::string_view url) const;

    // Called by windows.
    bool page_listens(std::string_view label, std::string_view event) const;
    void window_destroyed(const std::string& label);
    void page_navigated(const std::string& label);
    void release_later(std::unique_ptr<platform::NativeWindow> native);

    // Routes one decoded call; `request` tells who called. Public for the tests.
    void route(Invocation call, const AccessRequest& request);

    // AppHandle
    const AppConfig& config() const override { return m_state.context.config; }
    Runtime& runtime() override { return *m_runtime; }
    platform::Services& services() override { return m_state.services; }
    const std::vector<std::string>& arguments() const override { return m_arguments; }
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::shared_ptr<Window>> windows() override;
    Result<std::vector<Monitor>> available_monitors() override;
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
    void exit(int code) override;
    Result<void> set_dock_visibility(bool visible) override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override;
    EventListenerId listen(std::string_view event, EventHandler handler) override;
    void unlisten(EventListenerId id) override;

    // PluginContext
    const AppInfo& app_info() const override { return m_app_info; }
    ScopeGuard& scopes() override { return *m_state.scopes; }

    // BackendHost
    Result<AssetResponse> serve_asset(std::string_view request_path) override;
    void handle_ipc(platform::IpcRequest request, std::shared_ptr<Responder> responder) override;
    std::string bridge_script(std::string_view label) override;
    bool intercept_navigation(std::string_view from_url, std::string_view to_url) override;

  private:
    void deliver(std::optional<std::string> label, std::string event, nlohmann::json payload);
    Plugin* find_plugin(std::string_view name);

    ApplicationBuilder::State m_state;
    std::unique_ptr<platform::Backend> m_backend;
    std::unique_ptr<AsioRuntime> m_runtime;
    std::vector<std::unique_ptr<Plugin>> m_core_services;
    std::vector<std::string> m_arguments;
    AppInfo m_app_info;
    EventBus m_events;
    std::vector<std::shared_ptr<WindowImpl>> m_windows; // creation order
};

// "Command <name> not found", the answer to a name nobody handles.
std::string command_not_found(std::string_view command);

// The check used when the builder is given none: everything from local content, nothing
// from remote pages.
Result<void> allow_local_only(const AccessRequest& request);

} // namespace framework

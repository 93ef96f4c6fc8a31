/*
 * Runs the application from start-up to exit and connects pages, plugins, windows and the back
 * end. `run` starts the back end, initializes the plugins, then enters the event loop, whose first
 * callback creates the configured windows and calls the setup hook. A page call enters at
 * `handle_ipc`, is decoded and classed as local or remote, and `route` checks access before
 * passing it to a plugin or the command handler. Events go through `deliver`, which reaches page
 * listeners by script and native ones by direct call. The window list and event bus are UI-thread
 * state, so work from other threads is posted there.
 */
#include "core/app_core.hpp"

#include "bridge/ipc_request.hpp"
#include "core/bridge_script.hpp"
#include "core/deny_all_scopes.hpp"
#include "framework/ui_thread.hpp"
#include "services/core_services.hpp"

#include <cstring>
#include <iostream>
#include <spawn.h>
#include <unistd.h>

namespace framework {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Exit and restart for plugins, on this application's event loop.
class ProcessControl final : public platform::AppControl {
  public:
    explicit ProcessControl(AppCore& core) : m_core(core) {}
    void exit(int code) override { m_core.exit(code); }
    // If the spawn fails, this process keeps running and the caller gets the error. On success
    // both processes exist for a while, until this one's event loop has ended.
    Result<void> restart() override {
        // The new process starts before this one ends, with the same arguments.
        std::vector<std::string> arguments{"/proc/self/exe"};
        arguments.insert(arguments.end(), m_core.arguments().begin(), m_core.arguments().end());
        // `argv` holds pointers into the strings of `arguments`, so that vector must not change
        // until the spawn returns. The closing null marks the end of the list.
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        // `posix_spawn` returns the error number itself and does not report through `errno`, hence
        // `strerror(error)`.
        if (int error =
                posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
            error != 0) {
            return make_error("restart failed: " + std::string(std::strerror(error)));
        }
        m_core.exit(0);
        return ok();
    }

  private:
    AppCore& m_core;
};

} // namespace

std::string command_not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

Result<void> allow_local_only(const AccessRequest& request) {
    if (request.origin == PageOrigin::Local) {
        return ok();
    }
    return make_error("Command " + request.command + " not allowed by ACL");
}

AppCore::AppCore(ApplicationBuilder::State state, std::unique_ptr<platform::Backend> backend,
                 std::vector<std::string> arguments)
    : m_state(std::move(state)), m_backend(std::move(backend)), m_arguments(std::move(arguments)) {
    // Later code calls `access_check` and dereferences `scopes` without testing them, so both must
    // be filled in here.
    if (!m_state.access_check) {
        m_state.access_check = allow_local_only;
    }
    if (!m_state.scopes) {
        m_state.scopes = std::make_shared<DenyAllScopes>();
    }
    if (!m_state.services.app_control) {
        m_state.services.app_control = std::make_shared<ProcessControl>(*this);
    }
    const auto& config = m_state.context.config;
    m_app_info = AppInfo{config.product_name, config.version, config.identifier};
    // Work the runtime hands back to the UI thread goes through `m_backend`, so the back end has
    // to outlive the runtime. The declaration order of the members ensures that, as they are
    // destroyed in reverse.
    m_runtime = std::make_unique<AsioRuntime>(
        [this](std::function<void()> task) { m_backend->post_to_ui(std::move(task)); });
    // The services receive this core, so they are made after the state, the app info and the
    // runtime are in place.
    m_core_services = make_core_services(*this);
    mark_ui_thread();
}

AppCore::~AppCore() {
    // Workers may still post replies; let them finish before the back end goes away.
    m_runtime->shutdown();
    // Drops the core's hold on its windows while the event bus and the back end still exist; each
    // window was built with a reference to this core.
    m_windows.clear();
}

Result<void> AppCore::start(int argc, char** argv) {
    mark_ui_thread();
    platform::BackendOptions options;
    options.automation = m_state.options.automation;
    options.url_scheme = m_state.context.config.url_scheme;
    options.app_name = m_state.context.config.product_name;
    options.identifier = m_state.context.config.identifier;
    options.app_version = m_state.context.config.version;
    options.default_window_icon = m_state.context.default_window_icon;
    return m_backend->start(argc, argv, *this, options);
}

// Plugins are initialized in the order they were added, and the first failure stops the rest. The
// back end has already started by then, but no configured window exists yet.
Result<void> AppCore::initialize_plugins() {
    for (auto& plugin : m_state.plugins) {
        auto result = plugin->initialize(*this);
        if (!result.has_value()) {
            return make_error("plugin " + std::string(plugin->name()) +
                              " failed to initialize: " + result.error().message);
        }
    }
    return ok();
}

Result<void> AppCore::create_configured_windows() {
    for (const auto& config : m_state.context.config.windows) {
        // An entry with `create` off is only a description; it gets no window at start-up.
        if (!config.create) {
            continue;
        }
        FRAMEWORK_TRY_VOID(create_window(config));
    }
    return ok();
}

Result<void> AppCore::run_setup_hook() {
    if (!m_state.setup_hook) {
        return ok();
    }
    auto result = m_state.setup_hook(*this);
    if (!result.has_value()) {
        return make_error("error encountered during setup hook: " + result.error().message);
    }
    return ok();
}

// Failures before the loop return 101 directly. A failure inside the loop's callback cannot return
// from here, so it asks the back end to quit with the same code.
int AppCore::run(int argc, char** argv) {
    if (auto started = start(argc, argv); !started.has_value()) {
        std::cerr << "error while running application: " << started.error().message << '\n';
        return 101;
    }
    if (auto plugins = initialize_plugins(); !plugins.has_value()) {
        std::cerr << "error while running application: " << plugins.error().message << '\n';
        return 101;
    }
    return m_backend->run([this] {
        auto windows = create_configured_windows();
        // The setup hook may look up the configured windows, so it runs only after all of them
        // were created. If one failed, its error takes the place of the hook's result.
        auto setup = windows.has_value() ? run_setup_hook() : windows;
        if (!setup.has_value()) {
            std::cerr << "Failed to setup app: " << setup.error().message << '\n';
            m_backend->quit(101);
        }
    });
}

std::shared_ptr<WindowImpl> AppCore::window(std::string_view label) {
    FRAMEWORK_ASSERT_UI_THREAD();
    for (auto& window : m_windows) {
        if (window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

Result<std::shared_ptr<WindowImpl>> AppCore::create_window(WindowConfig config) {
    FRAMEWORK_ASSERT_UI_THREAD();
    if (config.label.empty()) {
        return make_error("a window label must not be empty");
    }
    // Labels are the key for window lookup, event targets and page listeners, so two live windows
    // must not share one.
    if (window(config.label)) {
        return make_error("a window with label `" + config.label + "` already exists");
    }
    auto window = std::make_shared<WindowImpl>(*this, std::move(config));
    // The `WindowImpl` has to exist first because the back end is given a reference to it. The
    // configuration was moved into it, so it is read back from there.
    auto native = m_backend->create_window(window->config(), *window);
    if (!native.has_value()) {
        return make_error("failed to create window `" + window->label() +
                          "`: " + native.error().message);
    }
    // Only a window with its native part attached joins the list. If the native creation failed,
    // the lone `WindowImpl` is dropped and its label stays free.
    window->attach(std::move(native).value());
    m_windows.push_back(window);
    return window;
}

std::string AppCore::app_url(std::string_view path) const {
    std::string url = m_state.context.config.url_scheme + "://localhost";
    if (path.empty() || path.front() != '/') {
        url += '/';
    }
    url += path;
    return url;
}

bool AppCore::is_local_url(std::string_view url) const {
    // The slash after the host is part of the prefix, so a longer host name that merely begins
    // with "localhost" does not match.
    auto prefix = app_url("/");
    return url.substr(0, prefix.size()) == prefix;
}

bool AppCore::page_listens(std::string_view label, std::string_view event) const {
    return m_events.has_page_listener(label, event);
}

void AppCore::window_destroyed(const std::string& label) {
    FRAMEWORK_ASSERT_UI_THREAD();
    // Listeners go together with the window, so a later window with the same label does not
    // inherit them.
    m_events.remove_webview(label);
    std::erase_if(m_windows, [&](const auto& window) { return window->label() == label; });
}

// The callback ids in the bus belong to the page being left and mean nothing to the next one. The
// window itself stays in the list.
void AppCore::page_navigated(const std::string& label) {
    m_events.remove_webview(label);
}

// Puts off destroying the native window until the UI loop takes the posted task, instead of doing
// it inside the current call. The shared pointer keeps the lambda copyable, which a
// `std::function` requires.
void AppCore::release_later(std::unique_ptr<platform::NativeWindow> native) {
    auto shared = std::shared_ptr<platform::NativeWindow>(std::move(native));
    m_backend->post_to_ui([shared]() mutable { shared.reset(); });
}

std::shared_ptr<Window> AppCore::get_window(std::string_view label) {
    FRAMEWORK_ASSERT_UI_THREAD();
    return window(label);
}

std::vector<std::shared_ptr<Window>> AppCore::windows() {
    FRAMEWORK_ASSERT_UI_THREAD();
    return {m_windows.begin(), m_windows.end()};
}

Result<std::vector<Monitor>> AppCore::available_monitors() {
    return m_backend->monitors();
}

// Where bounds overlap, the first monitor listed wins. A point on no monitor is a success with an
// empty optional; only a failing monitor query is an error.
Result<std::optional<Monitor>> AppCore::monitor_from_point(double x, double y) {
    FRAMEWORK_TRY(monitors, m_backend->monitors());
    for (const auto& monitor : monitors) {
        if (monitor.bounds.contains(x, y)) {
            return std::optional<Monitor>(monitor);
        }
    }
    return std::optional<Monitor>();
}

void AppCore::exit(int code) {
    m_backend->quit(code);
}

Result<void> AppCore::set_dock_visibility(bool) {
    return ok();
}

void AppCore::emit(std::string_view event, const nlohmann::json& payload) {
    deliver(std::nullopt, std::string(event), payload);
}

void AppCore::emit_to(std::string_view label, std::string_view event,
                      const nlohmann::json& payload) {
    deliver(std::string(label), std::string(event), payload);
}

// Takes its arguments by value so that they can move into the posted task and outlive the caller's
// strings. Off the UI thread it returns before anything is delivered.
void AppCore::deliver(std::optional<std::string> label, std::string event, nlohmann::json payload) {
    if (!is_ui_thread()) {
        m_backend->post_to_ui([this, label = std::move(label), event = std::move(event),
                               payload = std::move(payload)]() mutable {
            deliver(std::move(label), std::move(event), std::move(payload));
        });
        return;
    }
    std::optional<std::string_view> only;
    if (label) {
        only = *label;
    }
    for (const auto& target : m_events.page_targets(event, only)) {
        // A listener may name a window that is not in the list or has no native part at the
        // moment; such a target is skipped.
        if (auto window = this->window(target.webview_label); window && window->native()) {
            window->native()->evaluate_script(
                event_delivery_script(target.callback_id, event, target.id, payload));
        }
    }
    // Native listeners hear broadcasts only; an event sent to one label stays with that window's
    // page. The handlers are copies, so one may add or remove listeners during the loop.
    if (!label) {
        for (const auto& handler : m_events.native_handlers(event)) {
            handler(payload);
        }
    }
}

EventListenerId AppCore::listen(std::string_view event, EventHandler handler) {
    // The bus is UI-thread state. A worker gets its id at once and the listener is added on
    // the UI thread: waiting there could deadlock with a UI thread that is joining workers
    // at exit, or hang when the loop has already ended. An unlisten posted later still
    // runs after the add, since the UI thread takes posted work in order.
    if (is_ui_thread()) {
        return m_events.add_native_listener(std::string(event), std::move(handler));
    }
    // The caller can use the id for `unlisten` at once, but events delivered before the posted add
    // runs do not reach the handler.
    auto id = m_events.reserve_id();
    m_backend->post_to_ui(
        [this, id, event = std::string(event), handler = std::move(handler)]() mutable {
            m_events.add_native_listener(id, std::move(event), std::move(handler));
        });
    return id;
}

void AppCore::unlisten(EventListenerId id) {
    if (is_ui_thread()) {
        m_events.remove(id);
        return;
    }
    m_backend->post_to_ui([this, id] { m_events.remove(id); });
}

Result<AssetResponse> AppCore::serve_asset(std::string_view request_path) {
    if (!m_state.context.assets) {
        return make_error("asset not found: " + std::string(request_path));
    }
    return m_state.context.assets(request_path);
}

std::string AppCore::bridge_script(std::string_view label) {
    auto script = make_bridge_script(label, m_state.context.config.url_scheme);
    for (const auto& plugin : m_state.plugins) {
        auto extra = plugin->page_script();
        if (!extra.empty()) {
            // The newline ends a line comment left open by the previous script and the semicolon
            // ends its last statement, so a plugin script starting with "(" is not read as a call
            // on what came before.
            script += "\n;";
            script += extra;
        }
    }
    return script;
}

bool AppCore::intercept_navigation(std::string_view from_url, std::string_view to_url) {
    // A file dropped onto a window would make the webview load it in place of the
    // application's page, losing the page and its state.
    if (is_local_url(from_url) && to_url.starts_with("file:")) {
        return true;
    }
    // Plugins are asked in the order they were added, and the first to claim the target address
    // ends the search.
    for (const auto& plugin : m_state.plugins) {
        if (plugin->intercept_navigation(to_url)) {
            return true;
        }
    }
    return false;
}

// Core services are searched first, so a plugin that reuses one of their names is never reached by
// page calls. The pointer stays owned by the core.
Plugin* AppCore::find_plugin(std::string_view name) {
    for (auto& service : m_core_services) {
        if (service->name() == name) {
            return service.get();
        }
    }
    for (auto& plugin : m_state.plugins) {
        if (plugin->name() == name) {
            return plugin.get();
        }
    }
    return nullptr;
}

void AppCore::handle_ipc(platform::IpcRequest request, std::shared_ptr<Responder> responder) {
    FRAMEWORK_ASSERT_UI_THREAD();
    auto decoded = decode_ipc_request(request.query, std::move(request.payload));
    if (!decoded.has_value()) {
        responder->reject(decoded.error().message);
        return;
    }
    auto local_origin = app_url("");
    local_origin.pop_back(); // no trailing "/" in an Origin header
    // Local needs both: a page address under the application's own URL and an `Origin` header that
    // is empty or equal to that origin. Anything else counts as remote.
    bool local = is_local_url(request.page_url) &&
                 (request.origin_header.empty() || request.origin_header == local_origin);
    // Copies the command name, so this must come before the call below moves it out of the decoded
    // request. The webview label also serves as the window label.
    AccessRequest access{decoded.value().command, request.webview_label, request.webview_label,
                         local ? PageOrigin::Local : PageOrigin::Remote, request.page_url};
    Invocation call{std::move(decoded.value().command),
                    std::move(decoded.value().args),
                    std::move(decoded.value().body),
                    request.webview_label,
                    std::move(responder),
                    this};
    route(std::move(call), access);
}

void AppCore::route(Invocation call, const AccessRequest& request) {
    // The call is moved into the handler, so the responder and, further down, the command name are
    // copied first for the reply to an unhandled command.
    auto responder = call.responder;
    // The check comes before any lookup, so a refused call gets the access error even when the
    // command does not exist.
    if (auto allowed = m_state.access_check(request); !allowed.has_value()) {
        responder->reject(allowed.error().message);
        return;
    }
    std::string command = call.command;
    bool taken = false;
    // "plugin:fs|read" looks up "fs" and hands it "read". Without a "|" or a matching plugin the
    // call ends as not found; the application's own handler is not tried for this prefix.
    if (std::string_view(command).starts_with(plugin_prefix)) {
        std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
        auto bar = rest.find('|');
        if (bar != std::string_view::npos) {
            if (auto* plugin = find_plugin(rest.substr(0, bar))) {
                taken = plugin->handle(rest.substr(bar + 1), std::move(call));
            }
        }
    } else if (m_state.command_handler) {
        taken = m_state.command_handler(std::move(call));
    }
    if (!taken) {
        responder->reject(command_not_found(command));
    }
}

} // namespace framework

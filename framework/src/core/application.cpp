/*
 * Collects the application's settings and starts it. The setters each fill a field of the shared
 * `State` and return the builder for chaining; `run` then moves that state into an `AppCore` with
 * the GTK back end and blocks until its event loop ends.
 */
#include "core/app_core.hpp"
#include "framework/builder.hpp"
#include "platform/gtk/gtk_backend.hpp"

#include <cstring>
#include <memory>

namespace framework {

ApplicationBuilder::ApplicationBuilder() : m_state(std::make_unique<State>()) {}
// Defined here because destroying the `unique_ptr` needs the full `State` type, which
// `app_core.hpp` provides.
ApplicationBuilder::~ApplicationBuilder() = default;
ApplicationBuilder::ApplicationBuilder(ApplicationBuilder&&) noexcept = default;
ApplicationBuilder& ApplicationBuilder::operator=(ApplicationBuilder&&) noexcept = default;

// The order of these calls is the order in which plugins are initialized, searched and add their
// page scripts.
ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_state->plugins.push_back(std::move(plugin));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
    m_state->command_handler = std::move(handler);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
    m_state->setup_hook = std::move(hook);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::access_check(AccessCheck check) {
    m_state->access_check = std::move(check);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::scopes(std::shared_ptr<ScopeGuard> scopes) {
    m_state->scopes = std::move(scopes);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::services(platform::Services services) {
    m_state->services = std::move(services);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::context(Context context) {
    m_state->context = std::move(context);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::options(RunOptions options) {
    m_state->options = options;
    return *this;
}

// Callable on an rvalue only, since it empties the builder. The stored arguments leave out
// `argv[0]`, while the back end gets the full `argv`.
int ApplicationBuilder::run(int argc, char** argv) && {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    AppCore core(std::move(*m_state), platform::make_gtk_backend(), std::move(arguments));
    return core.run(argc, argv);
}

RunOptions parse_run_options(int argc, char** argv) {
    RunOptions options;
    for (int i = 1; i < argc; ++i) {
        // Needs an exact match; other arguments are ignored here.
        if (std::strcmp(argv[i], "--automation") == 0) {
            options.automation = true;
        }
    }
    return options;
}

} // namespace framework

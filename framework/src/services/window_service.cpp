/*
 * Serves the window commands of a page: acting on a window, reading its state, and asking about
 * monitors and the cursor. Commands for one window are registered with `on_window`, which goes
 * through `answer_for_window` to find the window by label before the command runs, so the lambdas
 * get a window that exists. Commands that concern no single window are registered with `add` and
 * answer the call themselves. Window commands return a result and leave the reply to `answer`.
 */
#include "core/app_core.hpp"
#include "services/command_table.hpp"
#include "services/geometry_json.hpp"
#include "services/window_services.hpp"

#include <optional>

namespace framework {

namespace {

// No monitor is a valid answer and becomes JSON null, which a page can tell from a rejected call.
nlohmann::json monitor_json(const std::optional<Monitor>& monitor) {
    return monitor ? to_json(*monitor) : nlohmann::json(nullptr);
}

// "plugin:window|<command>": acts on the window the page names in `label`, or on the
// calling window when it names none.
class WindowService final : public TableService {
  public:
    explicit WindowService(AppCore& core) : TableService("window", core.runtime()), m_core(core) {
        on_window("show", [](WindowImpl& w) { return json_answer(w.show()); });
        on_window("hide", [](WindowImpl& w) { return json_answer(w.hide()); });
        on_window("set_focus", [](WindowImpl& w) { return json_answer(w.set_focus()); });
        on_window("close", [](WindowImpl& w) { return json_answer(w.close()); });
        on_window("destroy", [](WindowImpl& w) { return json_answer(w.destroy()); });
        on_window("is_visible", [](WindowImpl& w) { return json_answer(w.is_visible()); });
        on_window("is_focused", [](WindowImpl& w) { return json_answer(w.is_focused()); });
        on_window("title", [](WindowImpl& w) { return json_answer(w.title()); });
        on_window("theme", [](WindowImpl& w) -> Result<nlohmann::json> {
            // The theme is unpacked by hand because the page expects a word, not an enum value.
            // Anything other than `Dark` is answered as "light".
            FRAMEWORK_TRY(theme, w.theme());
            return nlohmann::json(theme == Theme::Dark ? "dark" : "light");
        });
        on_window("scale_factor", [](WindowImpl& w) { return json_answer(w.scale_factor()); });
        on_window("outer_position", [](WindowImpl& w) { return json_result(w.outer_position()); });
        on_window("inner_position", [](WindowImpl& w) { return json_result(w.inner_position()); });
        on_window("outer_size", [](WindowImpl& w) { return json_result(w.outer_size()); });
        on_window("inner_size", [](WindowImpl& w) { return json_result(w.inner_size()); });
        on_window("current_monitor", [](WindowImpl& w) -> Result<nlohmann::json> {
            // Two layers are opened here: the lookup may fail, and a lookup that succeeds may
            // still hold no monitor, which `monitor_json` turns into null.
            FRAMEWORK_TRY(monitor, w.current_monitor());
            return monitor_json(monitor);
        });
        // This and the next two commands go directly to the native window, so they depend on the
        // `exists()` check that `answer_for_window` makes before running them.
        on_window("is_maximized",
                  [](WindowImpl& w) { return json_answer(w.native()->is_maximized()); });
        on_window("is_minimized",
                  [](WindowImpl& w) { return json_answer(w.native()->is_minimized()); });
        on_window("internal_toggle_maximize",
                  [](WindowImpl& w) { return json_answer(w.native()->toggle_maximize()); });
        // Flags fixed when the window was made.
        on_window("is_always_on_top", flag(&WindowConfig::always_on_top));
        on_window("is_decorated", flag(&WindowConfig::decorations));
        on_window("is_resizable", flag(&WindowConfig::resizable));
        on_window("is_maximizable", flag(&WindowConfig::maximizable));
        on_window("is_minimizable", flag(&WindowConfig::minimizable));
        on_window("is_closable", flag(&WindowConfig::closable));
        // This answer and the next are the same for every window, yet the lookup still comes
        // first, so an unknown label is rejected rather than answered.
        on_window("is_fullscreen", [](WindowImpl&) { return Result<nlohmann::json>(false); });
        on_window("is_enabled", [](WindowImpl&) { return Result<nlohmann::json>(true); });

        // Gives plain labels, in the order the core lists its windows; with no windows the page
        // gets an empty array, not null.
        add("get_all_windows", [this](Invocation&& call) {
            auto labels = nlohmann::json::array();
            for (const auto& window : m_core.windows()) {
                labels.push_back(window->label());
            }
            call.resolve(labels);
        });
        add("available_monitors", [this](Invocation&& call) {
            auto monitors = m_core.available_monitors();
            if (!monitors.has_value()) {
                return call.reject(monitors.error().message);
            }
            // Starting from an explicit array matters when there are no monitors: a default JSON
            // value would reach the page as null instead of an empty list.
            auto list = nlohmann::json::array();
            for (const auto& monitor : monitors.value()) {
                list.push_back(to_json(monitor));
            }
            call.resolve(list);
        });
        // A failed query rejects the call, while a successful one that found no primary monitor
        // resolves with null.
        add("primary_monitor", [this](Invocation&& call) {
            auto monitor = m_core.backend().primary_monitor();
            if (!monitor.has_value()) {
                return call.reject(monitor.error().message);
            }
            call.resolve(monitor_json(monitor.value()));
        });
        add("monitor_from_point", [this](Invocation&& call) {
            const auto& args = call.args;
            // The order of the tests matters: `args` is const, and `[]` on a const JSON object
            // requires the key to exist, so `contains` comes first. Whole numbers pass as well as
            // fractions, and both are read as `double`.
            if (!args.is_object() || !args.contains("x") || !args.contains("y") ||
                !args["x"].is_number() || !args["y"].is_number()) {
                return call.reject("invalid args for command `" + call.command +
                                   "`: expected numbers `x` and `y`");
            }
            auto monitor =
                m_core.monitor_from_point(args["x"].get<double>(), args["y"].get<double>());
            if (!monitor.has_value()) {
                return call.reject(monitor.error().message);
            }
            call.resolve(monitor_json(monitor.value()));
        });
        add("cursor_position", [this](Invocation&& call) {
            // `json_result` turns the position into an object with `x` and `y`, or keeps the
            // error, and `answer` replies either way.
            answer(call, json_result(m_core.backend().cursor_position()));
        });
        // The same function as behind the webview service's "create_webview_window", so both
        // commands accept the same options and fail in the same way.
        add("create", [this](Invocation&& call) { create_from_page(m_core, std::move(call)); });
    }

  private:
    using WindowCommand = std::function<Result<nlohmann::json>(WindowImpl&)>;

    // Makes a getter for one boolean of the window's config. The member pointer is held by value,
    // and the field is read when the command runs, not when it is registered.
    static WindowCommand flag(bool WindowConfig::*field) {
        return [field](WindowImpl& w) { return Result<nlohmann::json>(w.config().*field); };
    }

    // Wraps a window command in a handler that owns it, since the handler runs long after this
    // function has returned. The kind "window" only shapes the text of the not-found error.
    void on_window(std::string name, WindowCommand command) {
        add(std::move(name), [this, command = std::move(command)](Invocation&& call) {
            answer_for_window(m_core, call, "window", command);
        });
    }

    AppCore& m_core;
};

} // namespace

void answer_for_window(AppCore& core, const Invocation& call, std::string_view kind,
                       const std::function<Result<nlohmann::json>(WindowImpl&)>& command) {
    // The fallback is the label of the window that sent the call, so a page can act on itself
    // without knowing its own name.
    auto label = optional_string_arg(call, "label").value_or(call.window_label);
    auto window = core.window(label);
    // Two cases share one answer: the label is unknown to the core, or the core still has an entry
    // whose window is gone. `command` runs in neither case.
    if (!window || !window->exists()) {
        return call.reject(std::string(kind) + " not found: " + label);
    }
    answer(call, command(*window));
}

std::unique_ptr<Plugin> make_window_service(AppCore& core) {
    return std::make_unique<WindowService>(core);
}

} // namespace framework

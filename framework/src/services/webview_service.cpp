/*
 * Serves the webview commands of a page and builds windows from page options. Webviews are not
 * tracked apart from windows: each window is reported as one webview with the same label, and
 * position and size are read from the window. `create_from_page` reads the options through
 * `window_config_from_json`, asks the core for the window and answers the call; the window service
 * uses it too.
 */
#include "core/app_core.hpp"
#include "services/command_table.hpp"
#include "services/geometry_json.hpp"
#include "services/window_services.hpp"

namespace framework {

namespace {

// An absent or null option leaves `field` as it was, which is how defaults survive. A value the
// JSON library cannot convert to the field's type becomes an error naming the option, so no
// exception leaves this function.
template <typename T>
Result<void> read_field(const nlohmann::json& options, const char* key, T& field) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) {
        return ok();
    }
    try {
        field = it->get<T>();
    } catch (const nlohmann::json::exception&) {
        return make_error(std::string("invalid window option `") + key + "`");
    }
    return ok();
}

class WebviewService final : public TableService {
  public:
    explicit WebviewService(AppCore& core) : TableService("webview", core.runtime()), m_core(core) {
        add("create_webview_window",
            [this](Invocation&& call) { create_from_page(m_core, std::move(call)); });
        add("get_all_webviews", [this](Invocation&& call) {
            auto list = nlohmann::json::array();
            for (const auto& window : m_core.windows()) {
                list.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
            }
            call.resolve(list);
        });
        add("webview_position", [this](Invocation&& call) {
            // The webview fills the window's inner area, so that area's position is the answer,
            // not the position of the outer frame.
            with_window(call, [](WindowImpl& w) { return json_result(w.inner_position()); });
        });
        add("webview_size", [this](Invocation&& call) {
            with_window(call, [](WindowImpl& w) { return json_result(w.inner_size()); });
        });
    }

  private:
    template <typename F> void with_window(Invocation& call, F command) {
        answer_for_window(m_core, call, "webview", command);
    }

    AppCore& m_core;
};

} // namespace

Result<WindowConfig> window_config_from_json(const nlohmann::json& options) {
    if (!options.is_object()) {
        return make_error("invalid window options: expected an object");
    }
    WindowConfig config;
    // Set before the options are read, so a page that gives no `url` gets the root page.
    config.url = "/";
    // The minimum sizes are read into plain numbers first and copied to the config only if the
    // page gave them. This keeps "not given" apart from a given 0.
    double min_w = 0;
    double min_h = 0;
    // The list is built in full, in the written order, before the loop looks at any result. All
    // fields are therefore read even after a failure, and with several bad options the first in
    // this list is reported.
    for (auto result : {
             read_field(options, "label", config.label),
             read_field(options, "url", config.url),
             read_field(options, "title", config.title),
             read_field(options, "width", config.width),
             read_field(options, "height", config.height),
             read_field(options, "minWidth", min_w),
             read_field(options, "minHeight", min_h),
             read_field(options, "resizable", config.resizable),
             read_field(options, "maximizable", config.maximizable),
             read_field(options, "minimizable", config.minimizable),
             read_field(options, "closable", config.closable),
             read_field(options, "visible", config.visible),
             read_field(options, "focus", config.focus),
             read_field(options, "decorations", config.decorations),
             read_field(options, "transparent", config.transparent),
             read_field(options, "alwaysOnTop", config.always_on_top),
             read_field(options, "skipTaskbar", config.skip_taskbar),
             read_field(options, "center", config.center),
             read_field(options, "dragDropEnabled", config.drag_drop_enabled),
         }) {
        FRAMEWORK_TRY_VOID(result);
    }
    if (options.contains("minWidth") && !options["minWidth"].is_null()) {
        config.min_width = min_w;
    }
    if (options.contains("minHeight") && !options["minHeight"].is_null()) {
        config.min_height = min_h;
    }
    // Checked after the defaults are in place, so an omitted width or height is tested by its
    // default value. 0 is refused as well as negative sizes.
    if (config.width <= 0 || config.height <= 0) {
        return make_error("invalid window options: width and height must be positive");
    }
    return config;
}

// The options may sit under an `options` key or be the arguments themselves. Each failure path
// returns right after its reject, which keeps to one answer per call.
void create_from_page(AppCore& core, Invocation&& call) {
    const auto& args = call.args;
    // Both branches are references into `call.args`, so nothing is copied and `options` is valid
    // only as long as `call` is.
    const nlohmann::json& options =
        args.is_object() && args.contains("options") ? args["options"] : args;
    auto config = window_config_from_json(options);
    if (!config.has_value()) {
        return call.reject(config.error().message);
    }
    // The config is moved out of its result here and must not be read afterwards.
    auto window = core.create_window(std::move(config).value());
    if (!window.has_value()) {
        return call.reject(window.error().message);
    }
    call.resolve(nullptr);
}

std::unique_ptr<Plugin> make_webview_service(AppCore& core) {
    return std::make_unique<WebviewService>(core);
}

} // namespace framework

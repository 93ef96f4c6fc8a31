/*
 * Hands URLs and paths to the desktop and shows files in the file manager. The two open commands
 * share `launch_in_scope`, differing in the argument they name and the scope check they pass in,
 * while `reveal_item_in_dir` checks and walks its list itself. The plugin also offers a page
 * script, depending on how it was constructed.
 */
#include "framework/plugins/opener_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"
#include "framework/plugins/launch.hpp"

namespace framework::plugins {

// A const at namespace scope is local to its file by default; `extern` makes this one a
// declaration of a shared definition.
extern const std::string_view opener_page_links_script;

std::string_view OpenerPlugin::page_script() const {
    return m_page_links == PageLinks::On ? opener_page_links_script : std::string_view{};
}

CommandTable OpenerPlugin::make_commands() {
    CommandTable table;
    table.add("open_url", RunsOn::UiThread, [this](Invocation&& call) {
        launch_in_scope(context(), std::move(call), "url",
                        [](const ScopeGuard& scopes, const std::string& url) {
                            return scopes.check_open_url(url);
                        });
    });
    table.add("open_path", RunsOn::UiThread, [this](Invocation&& call) {
        launch_in_scope(context(), std::move(call), "path",
                        [](const ScopeGuard& scopes, const std::string& path) {
                            return scopes.check_open_path(path);
                        });
    });
    table.add("reveal_item_in_dir", RunsOn::Task, [this](Invocation&& call) {
        auto revealed = [&]() -> Result<void> {
            Arguments args(call.args, "reveal_item_in_dir");
            FRAMEWORK_TRY(paths, args.value("paths"));
            // An empty list is an error too; the loop below would otherwise report success without
            // revealing anything.
            if (!paths.is_array() || paths.empty())
                return make_error("invalid args `paths` for command `reveal_item_in_dir`: "
                                  "expected a non-empty list of paths");
            // Items are checked and revealed one by one, so for ["/a", 7] the first is already
            // shown when the second fails the call.
            for (const auto& path : paths) {
                if (!path.is_string())
                    return make_error("invalid args `paths` for command `reveal_item_in_dir`: "
                                      "expected a non-empty list of paths");
                if (!context().services().launcher)
                    return make_error(missing_service_text("launcher"));
                FRAMEWORK_TRY_VOID(context().services().launcher->reveal(path.get<std::string>()));
            }
            return {};
        }();
        answer(call, revealed);
    });
    return table;
}

} // namespace framework::plugins

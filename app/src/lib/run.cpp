#include "lib/run.hpp"

#include "config/app_config.hpp"
#include "framework/access_builder.hpp"
#include "framework/builder.hpp"
#include "framework/platform/desktop_services.hpp"
#include "framework/platform/plugin_services.hpp"
#include "framework/plugins/clipboard_manager_plugin.hpp"
#include "framework/plugins/deep_link_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/http_plugin.hpp"
#include "framework/plugins/notification_plugin.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/os_plugin.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/shell_plugin.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "lib/dispatch_command.hpp"
#include "lib/dock_visibility.hpp"
#include "lib/embedded_front_end.hpp"
#include "lumvo/icons.hpp"
#include "lumvo/resolved_access_table.hpp"
#include "setup_app.hpp"
#include "tray_shell_framework.hpp"

#include <iostream>

namespace lumvo {

namespace {

namespace plugins = framework::plugins;

framework::Context built_in_context() {
    framework::Context context;
    context.config = app_config();
    context.assets = embedded_front_end(context.config);
    auto icon = default_window_icon_rgba();
    context.default_window_icon = {
        default_window_icon_size, default_window_icon_size, {icon.begin(), icon.end()}};
    return context;
}

// The store keys whose values live in the desktop's credential store, never in the file.
const std::set<std::string> secret_store_keys{"desktop_session",
                                              "desktop_transfer_nacl_secret_b64"};
const char* const secret_store_file = tray_only_store_file;

} // namespace

int run(int argc, char** argv) {
    auto context = built_in_context();
    const auto& config = context.config;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // A start with a "lumvo:" URL while an instance runs hands the URL to that instance and
    // ends here; any other start runs as an instance of its own.
    auto deep_links = framework::platform::make_deep_link_channel(config.identifier);
    auto handed_over = plugins::DeepLinkPlugin::hand_over_to_running_instance(
        *deep_links, config.deep_link_schemes, arguments);
    if (handed_over.has_value() && handed_over.value())
        return 0;

    framework::platform::Services services;
    services.deep_links = deep_links;
    framework::platform::add_plugin_services(services, config.identifier);
    framework::platform::add_desktop_services(services, config.identifier);

    framework::ApplicationBuilder builder;
    builder.plugin(std::make_unique<plugins::ClipboardManagerPlugin>());
    builder.plugin(std::make_unique<plugins::DialogPlugin>());
    builder.plugin(std::make_unique<plugins::FsPlugin>());
    builder.plugin(std::make_unique<plugins::HttpPlugin>());
    builder.plugin(std::make_unique<plugins::NotificationPlugin>());
    builder.plugin(std::make_unique<plugins::OsPlugin>());
    builder.plugin(std::make_unique<plugins::ProcessPlugin>());
    builder.plugin(std::make_unique<plugins::ShellPlugin>());
    builder.plugin(std::make_unique<plugins::OpenerPlugin>(plugins::OpenerPlugin::PageLinks::On));
    builder.plugin(std::make_unique<plugins::DeepLinkPlugin>(config.deep_link_schemes, arguments));
    auto store = std::make_unique<plugins::StorePlugin>(
        plugins::StorePlugin::Options{secret_store_keys, secret_store_file, {}});
    auto& store_plugin = *store; // the builder keeps the plugin for the application's life
    builder.plugin(std::move(store));
    builder.services(std::move(services));

    // The seven native commands; every other name is left to the framework.
    builder.invoke_handler(make_command_handler());
    // The tray, the Dock decision and the window handlers. The shell keeps the tray icon and
    // the handlers refer to it; the setup hook owns it, so it lives as long as the builder.
    auto shell = std::make_shared<FrameworkShellApp>(read_store_through(store_plugin));
    builder.setup([shell](framework::AppHandle& app) {
        shell->bind(app);
        return setup_app(*shell, front_end_logo_png());
    });
    if (auto access = framework::use_access_table(builder, resolved_access_table(),
                                                  context.config.identifier);
        !access.has_value()) {
        std::cerr << "error while running application: " << access.error().message << '\n';
        return 101;
    }
    builder.context(std::move(context));
    builder.options(framework::parse_run_options(argc, argv));
    return std::move(builder).run(argc, argv);
}

} // namespace lumvo

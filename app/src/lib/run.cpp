#include "lib/run.hpp"

#include "config/app_config.hpp"
#include "framework/access_builder.hpp"
#include "framework/builder.hpp"
#include "lib/embedded_front_end.hpp"
#include "lumvo/resolved_access_table.hpp"

#include <iostream>

namespace lumvo {

namespace {

framework::Context built_in_context() {
    framework::Context context;
    context.config = app_config();
    context.assets = embedded_front_end(context.config);
    return context;
}

} // namespace

int run(int argc, char** argv) {
    framework::ApplicationBuilder builder;
    // Plugins, in this order (each registered with builder.plugin(...)):
    //  1 clipboard-manager, 2 dialog, 3 fs, 4 http, 5 notification, 6 os, 7 process,
    //  8 shell, 9 opener (page-link option on), 10 deep-link, 11 store.
    // PLUGINS: registered here.

    // The native commands; until they exist every name is declined, so the framework
    // answers "Command <name> not found".
    builder.invoke_handler([](framework::Invocation&&) { return false; });
    // The tray, the Dock decision and the window handlers are wired here.
    builder.setup([](framework::AppHandle&) { return framework::ok(); });
    auto context = built_in_context();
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

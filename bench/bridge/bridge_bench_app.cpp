// A one-window application on the framework whose page the bridge benchmark drives: the
// plugin "bench" echoes a binary body back as bytes and JSON arguments back as JSON, and
// takes or gives bytes in one direction only.
#include "framework/builder.hpp"

#include <string_view>

namespace {

constexpr std::string_view page = "<!doctype html><html><head><meta charset=\"utf-8\">"
                                  "<title>bridge bench</title></head><body></body></html>";

class EchoPlugin final : public framework::Plugin {
  public:
    std::string_view name() const override { return "bench"; }
    framework::Result<void> initialize(framework::PluginContext&) override {
        return framework::ok();
    }
    bool handle(std::string_view command, framework::Invocation&& call) override {
        if (command == "echo_bytes") {
            call.resolve_bytes(std::move(call.body));
            return true;
        }
        // One direction at a time: bytes only to the native side, or only back from it.
        if (command == "take_bytes") {
            call.resolve(call.body.size());
            return true;
        }
        if (command == "give_bytes") {
            call.resolve_bytes(framework::Bytes(call.args.value("size", std::size_t{0}), 7));
            return true;
        }
        if (command == "echo_json") {
            call.resolve(std::move(call.args));
            return true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    framework::Context context;
    context.config.product_name = "bridge-bench";
    context.config.version = "0.0.0";
    context.config.identifier = "dev.framework.bridge-bench";
    context.config.url_scheme = "bench-app";
    framework::WindowConfig window;
    window.label = "bench";
    window.title = "bridge bench";
    context.config.windows = {window};
    context.assets = [](std::string_view) -> framework::Result<framework::AssetResponse> {
        return framework::AssetResponse{200, "text/html", {}, {page.begin(), page.end()}};
    };
    framework::ApplicationBuilder builder;
    builder.plugin(std::make_unique<EchoPlugin>());
    builder.context(std::move(context));
    builder.options(framework::parse_run_options(argc, argv));
    return std::move(builder).run(argc, argv);
}

#include "tray_shell_framework.hpp"

#include <utility>

namespace lumvo {
namespace {

class FrameworkShellWindow final : public ShellWindow {
  public:
    FrameworkShellWindow(framework::AppHandle& app, std::shared_ptr<framework::Window> window)
        : m_app(app), m_window(std::move(window)) {}

    Result<bool> is_visible() override { return m_window->is_visible(); }
    Result<void> show() override { return m_window->show(); }
    Result<void> hide() override { return m_window->hide(); }
    Result<void> set_focus() override { return m_window->set_focus(); }
    Result<double> scale_factor() override { return m_window->scale_factor(); }
    Result<PhysicalSize> outer_size() override { return m_window->outer_size(); }

    Result<std::optional<WorkArea>> monitor_work_area_at(double x, double y) override {
        FRAMEWORK_TRY(monitor, m_app.monitor_from_point(x, y));
        if (!monitor.has_value())
            return std::optional<WorkArea>();
        const auto& area = monitor->work_area;
        return std::optional<WorkArea>(WorkArea{area.position, area.size});
    }

    Result<void> set_outer_position(PhysicalPosition position) override {
        return m_window->set_position(position);
    }

    void on_window_event(std::function<void(const WindowEvent&)> handler) override {
        m_window->on_window_event(
            [handler = std::move(handler)](const framework::WindowEvent& event) {
                WindowEvent translated;
                switch (event.kind) {
                case framework::WindowEvent::Kind::Focused:
                    translated.kind =
                        event.focused ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused;
                    break;
                case framework::WindowEvent::Kind::CloseRequested:
                    translated.kind = WindowEvent::Kind::CloseRequested;
                    if (auto* request = event.close_request)
                        translated.prevent_close = [request] { request->prevent_close(); };
                    break;
                default:
                    translated.kind = WindowEvent::Kind::Other;
                    break;
                }
                handler(translated);
            });
    }

  private:
    framework::AppHandle& m_app;
    std::shared_ptr<framework::Window> m_window;
};

framework::Error not_running() {
    return framework::make_error("the application is not running yet");
}

} // namespace

StoreValueReader read_store_through(framework::plugins::StorePlugin& store) {
    return [&store](std::string_view file,
                    std::string_view key) -> Result<std::optional<nlohmann::json>> {
        FRAMEWORK_TRY(opened, store.open(std::string(file)));
        return opened->get(std::string(key));
    };
}

FrameworkShellApp::FrameworkShellApp(StoreValueReader read_store_value)
    : m_read_store_value(std::move(read_store_value)) {}

void FrameworkShellApp::bind(framework::AppHandle& app) {
    m_app = &app;
    m_tray = framework::platform::make_desktop_tray();
}

std::shared_ptr<ShellWindow> FrameworkShellApp::window(std::string_view label) {
    if (!m_app)
        return nullptr;
    auto window = m_app->get_window(label);
    if (!window)
        return nullptr;
    return std::make_shared<FrameworkShellWindow>(*m_app, std::move(window));
}

void FrameworkShellApp::exit(int code) {
    if (m_app)
        m_app->exit(code);
}

Result<framework::platform::RgbaImage>
FrameworkShellApp::decode_png(std::span<const std::uint8_t> png) {
    if (!m_tray)
        return not_running();
    return m_tray->decode_png(png);
}

Result<void> FrameworkShellApp::add_tray_icon(framework::platform::TrayIconOptions options) {
    if (!m_tray)
        return not_running();
    FRAMEWORK_TRY(icon, m_tray->create_icon(std::move(options)));
    m_icons.push_back(std::move(icon));
    return framework::ok();
}

Result<std::optional<nlohmann::json>> FrameworkShellApp::read_store_value(std::string_view file,
                                                                          std::string_view key) {
    if (!m_read_store_value)
        return framework::make_error("no store");
    return m_read_store_value(file, key);
}

Result<void> FrameworkShellApp::set_dock_visibility(bool visible) {
    if (!m_app)
        return not_running();
    return m_app->set_dock_visibility(visible);
}

} // namespace lumvo

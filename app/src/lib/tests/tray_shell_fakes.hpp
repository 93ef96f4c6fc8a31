#pragma once

// Recording fakes of the shell's application and windows, for the unit tests.

#include "tray_shell.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvo::testing {

// Every call made on the fakes, in order, as "<label>.<operation>".
using CallLog = std::vector<std::string>;

class FakeWindow final : public ShellWindow {
  public:
    FakeWindow(std::string label, CallLog& log) : m_label(std::move(label)), m_log(log) {}

    // What the window answers; an Error makes the operation fail.
    Result<bool> visible = false;
    Result<double> scale = 1.0;
    Result<PhysicalSize> size = PhysicalSize{720, 1290};
    Result<std::optional<WorkArea>> work_area = std::optional<WorkArea>{};
    bool fail_show = false;
    bool fail_set_position = false;

    // What the window was asked.
    std::optional<PhysicalPosition> position;
    std::optional<std::pair<double, double>> monitor_query;
    std::vector<std::function<void(const WindowEvent&)>> handlers;

    Result<bool> is_visible() override {
        record("is_visible");
        return visible;
    }
    Result<void> show() override {
        record("show");
        if (fail_show)
            return framework::make_error("show refused");
        visible = true;
        return framework::ok();
    }
    Result<void> hide() override {
        record("hide");
        visible = false;
        return framework::ok();
    }
    Result<void> set_focus() override {
        record("set_focus");
        return framework::ok();
    }
    Result<double> scale_factor() override {
        record("scale_factor");
        return scale;
    }
    Result<PhysicalSize> outer_size() override {
        record("outer_size");
        return size;
    }
    Result<std::optional<WorkArea>> monitor_work_area_at(double x, double y) override {
        record("monitor_work_area_at");
        monitor_query = {x, y};
        return work_area;
    }
    Result<void> set_outer_position(PhysicalPosition p) override {
        record("set_outer_position");
        if (fail_set_position)
            return framework::make_error("move refused");
        position = p;
        return framework::ok();
    }
    void on_window_event(std::function<void(const WindowEvent&)> handler) override {
        record("on_window_event");
        handlers.push_back(std::move(handler));
    }

    void deliver(const WindowEvent& event) const {
        for (const auto& handler : handlers)
            handler(event);
    }

  private:
    void record(const char* operation) { m_log.push_back(m_label + "." + operation); }

    std::string m_label;
    CallLog& m_log;
};

class FakeApp final : public ShellApp {
  public:
    CallLog log;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows;

    Result<framework::platform::RgbaImage> decoded =
        framework::platform::RgbaImage{1, 1, {1, 2, 3, 4}};
    Result<void> tray_result = framework::ok();
    Result<std::optional<nlohmann::json>> stored_tray_only = std::optional<nlohmann::json>{};
    Result<void> dock_result = framework::ok();

    std::optional<int> exit_code;
    std::vector<std::uint8_t> decoded_bytes;
    std::optional<framework::platform::TrayIconOptions> tray;
    std::optional<bool> dock_visible;

    FakeWindow& add_window(const std::string& label) {
        auto window = std::make_shared<FakeWindow>(label, log);
        windows[label] = window;
        return *window;
    }

    std::shared_ptr<ShellWindow> window(std::string_view label) override {
        log.push_back("app.window(" + std::string(label) + ")");
        auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second;
    }
    void exit(int code) override {
        log.push_back("app.exit");
        exit_code = code;
    }
    Result<framework::platform::RgbaImage> decode_png(std::span<const std::uint8_t> png) override {
        log.push_back("app.decode_png");
        decoded_bytes.assign(png.begin(), png.end());
        return decoded;
    }
    Result<void> add_tray_icon(framework::platform::TrayIconOptions options) override {
        log.push_back("app.add_tray_icon");
        if (tray_result.has_value())
            tray = std::move(options);
        return tray_result;
    }
    Result<std::optional<nlohmann::json>> read_store_value(std::string_view file,
                                                           std::string_view key) override {
        log.push_back("app.read_store_value(" + std::string(file) + "," + std::string(key) + ")");
        return stored_tray_only;
    }
    Result<void> set_dock_visibility(bool visible) override {
        log.push_back("app.set_dock_visibility");
        dock_visible = visible;
        return dock_result;
    }
};

// Names parameterised cases after their `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
        return param_info.param.name;
    }
};

// A monotonic clock that only moves when the test says so.
struct ManualClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::function<std::chrono::steady_clock::time_point()> source() {
        return [this] { return now; };
    }
};

} // namespace lumvo::testing

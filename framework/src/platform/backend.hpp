#pragma once

#include "framework/config.hpp"
#include "framework/geometry.hpp"
#include "framework/invocation.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The seam between the portable core and a windowing back end (GTK, or the headless
// recorder the tests use). Everything here runs on the UI thread unless it says otherwise.
namespace framework::platform {

// Files dragged over a window and dropped on it, as the window's native drop target saw
// them. Only windows whose configuration enables drag and drop report these.
struct DragDropEvent {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Leave;
    // The dragged files' local paths (Enter and Drop).
    std::vector<std::string> paths;
    // Where the pointer is, in physical pixels from the window's content's top-left
    // corner (Enter, Over and Drop).
    PhysicalPosition position;
};

// What a native window reports to the core.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;
    virtual void on_focus_changed(bool focused) = 0;
    // Returns true when the window may close; false keeps it.
    virtual bool on_close_requested() = 0;
    virtual void on_destroyed() = 0;
    // The webview started loading a new document: the old page's listeners are gone.
    virtual void on_navigation_started() = 0;
    virtual void on_drag_drop(const DragDropEvent& event) = 0;
};

class NativeWindow {
  public:
    virtual ~NativeWindow() = default;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    // Asks to close, as the title bar's close button does: the observer decides.
    virtual Result<void> request_close() = 0;
    virtual Result<void> destroy() = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual Result<std::string> title() const = 0;
    virtual Result<Theme> theme() const = 0;
    virtual Result<double> scale_factor() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<PhysicalPosition> inner_position() const = 0;
    virtual Result<PhysicalSize> outer_size() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    // Runs script in the page's main world, bypassing its content-security policy.
    virtual void evaluate_script(const std::string& script) = 0;
    virtual std::string current_url() const = 0;
};

// One page call as a back end receives it: the raw request, before any parsing.
struct IpcRequest {
    std::string webview_label;
    std::string page_url;      // the webview's current URL
    std::string origin_header; // the request's Origin header; empty when absent
    std::string path;          // the request path: "/<call id>"
    std::string query;         // "cmd=<percent-encoded name>[&args=<JSON>&len=<body size>]"
    Bytes payload;             // the request body
};

// The core, as back ends call it.
class BackendHost {
  public:
    virtual ~BackendHost() = default;
    virtual Result<AssetResponse> serve_asset(std::string_view request_path) = 0;
    virtual void handle_ipc(IpcRequest request, std::shared_ptr<Responder> responder) = 0;
    // The script injected at document start into every page of window `label`.
    virtual std::string bridge_script(std::string_view label) = 0;
    // Asked before a webview showing `from_url` navigates to `to_url`; true cancels the
    // navigation (a plugin took the URL, or the page must not be left that way).
    virtual bool intercept_navigation(std::string_view from_url, std::string_view to_url) = 0;
};

struct BackendOptions {
    bool automation = false;
    // Pages are served as "<scheme>://localhost/..."; page calls go to
    // "<scheme>://localhost/__ipc__/<call id>".
    std::string url_scheme;
    std::string app_name;
    std::string identifier; // names the folders of the webview's storage
    std::string app_version;
    RgbaImage default_window_icon;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Starts the toolkit and the web context. Nothing is shown yet.
    virtual Result<void> start(int argc, char** argv, BackendHost& host,
                               const BackendOptions& options) = 0;
    virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config,
                                                                WindowObserver& observer) = 0;
    virtual Result<std::vector<Monitor>> monitors() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<PhysicalPosition> cursor_position() = 0;
    // Runs the event loop on the calling thread; `on_ready` runs first, inside the loop.
    // Returns the code given to `quit`.
    virtual int run(std::function<void()> on_ready) = 0;
    // Safe from any thread.
    virtual void quit(int code) = 0;
    // Safe from any thread; never runs the task inline.
    virtual void post_to_ui(std::function<void()> task) = 0;
};

} // namespace framework::platform

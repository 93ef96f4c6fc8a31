/*
 * Defines the "event" and "app" command tables and assembles the list of core services. A handler
 * checks its arguments first and rejects the call at the first bad one; otherwise it acts on the
 * core or its event bus and then answers. Both tables share the same listener functions, which tie
 * a listener to the label of the calling window. The services keep a reference to the core, so it
 * must outlive them.
 */
#include "core/app_core.hpp"
#include "services/command_table.hpp"
#include "services/core_services.hpp"
#include "services/window_services.hpp"

#include <algorithm>

namespace framework {

namespace {

// Event names are kept to a small alphabet so they can never break out of the script
// that delivers them.
Result<std::string> event_name(const Invocation& call) {
    auto name = string_arg(call, "event");
    if (!name.has_value()) {
        return name;
    }
    const auto& text = name.value();
    // The empty test is needed because all_of is true for an empty range. Plain character ranges
    // keep the check independent of the locale: "file:saved/2" passes, while "file.saved" and
    // "it's" are refused.
    bool valid = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    });
    if (!valid) {
        return make_error("invalid event name: only alphanumeric characters, `-`, `/`, `:` and "
                          "`_` are allowed");
    }
    return name;
}

// A missing payload becomes JSON null, so an event may be emitted without one. The contains test
// must come first, as operator[] on a const object requires the key to exist.
nlohmann::json payload_of(const Invocation& call) {
    if (call.args.is_object() && call.args.contains("payload")) {
        return call.args["payload"];
    }
    return nullptr;
}

// Registers a page callback for an event in the calling webview: shared by the event
// service's `listen` and the app service's `register_listener`.
void add_listener(AppCore& core, Invocation&& call, std::string_view handler_key) {
    auto event = event_name(call);
    if (!event.has_value()) {
        return call.reject(event.error().message);
    }
    auto handler = integer_arg(call, handler_key);
    // Negative ids are refused before the cast to unsigned, which would turn -1 into
    // 18446744073709551615. Both failures get the message below instead of the one from
    // integer_arg.
    if (!handler.has_value() || handler.value() < 0) {
        return call.reject("invalid args `" + std::string(handler_key) + "` for command `" +
                           call.command + "`: expected a callback id");
    }
    auto id = core.event_bus().add_page_listener(call.window_label, event.value(),
                                                 static_cast<std::uint64_t>(handler.value()));
    // The page gets the id after the listener is registered, and hands it back to remove the
    // listener.
    call.resolve(id);
}

void remove_listener(AppCore& core, Invocation&& call, std::string_view id_key) {
    auto id = integer_arg(call, id_key);
    // Only a malformed id is an error; a well-formed one that matches nothing still resolves.
    if (!id.has_value() || id.value() < 0) {
        return call.reject("invalid args `" + std::string(id_key) + "` for command `" +
                           call.command + "`: expected a listener id");
    }
    // Unknown ids are fine: unlisten twice is harmless. Another page's listener is not ours.
    core.event_bus().remove(static_cast<EventListenerId>(id.value()), call.window_label);
    call.resolve(nullptr);
}

// The handlers capture this, so the object must stay at its address once built; the factory below
// creates it on the heap.
class EventService final : public TableService {
  public:
    // The base is built before m_core is set, so the runtime comes from the parameter. The
    // handlers read m_core when called, not while being added.
    explicit EventService(AppCore& core) : TableService("event", core.runtime()), m_core(core) {
        add("listen",
            [this](Invocation&& call) { add_listener(m_core, std::move(call), "handler"); });
        add("unlisten",
            [this](Invocation&& call) { remove_listener(m_core, std::move(call), "eventId"); });
        add("emit", [this](Invocation&& call) {
            auto event = event_name(call);
            if (!event.has_value()) {
                return call.reject(event.error().message);
            }
            m_core.emit(event.value(), payload_of(call));
            call.resolve(nullptr);
        });
        // The event is checked before the target, so a call with both wrong is told about the
        // event.
        add("emit_to", [this](Invocation&& call) {
            auto event = event_name(call);
            if (!event.has_value()) {
                return call.reject(event.error().message);
            }
            auto target = string_arg(call, "target");
            if (!target.has_value()) {
                return call.reject(target.error().message);
            }
            m_core.emit_to(target.value(), event.value(), payload_of(call));
            call.resolve(nullptr);
        });
    }

  private:
    AppCore& m_core;
};

// Answers questions about the application from the core's configuration, read at each call rather
// than copied at construction.
class AppService final : public TableService {
  public:
    explicit AppService(AppCore& core) : TableService("app", core.runtime()), m_core(core) {
        add("version", [this](Invocation&& call) { call.resolve(m_core.config().version); });
        add("name", [this](Invocation&& call) { call.resolve(m_core.config().product_name); });
        add("identifier", [this](Invocation&& call) { call.resolve(m_core.config().identifier); });
        add("framework_version", [](Invocation&& call) { call.resolve(FRAMEWORK_VERSION); });
        // Not installed from a bundle format this process can know of.
        add("bundle_type", [](Invocation&& call) { call.resolve(nullptr); });
        add("set_dock_visibility", [this](Invocation&& call) {
            auto visible = bool_arg(call, "visible");
            // A missing or mistyped flag is rejected instead of being taken as false, which would
            // be a request to hide.
            if (!visible.has_value()) {
                return call.reject(visible.error().message);
            }
            answer(call, m_core.set_dock_visibility(visible.value()));
        });
        // The same registration as the event service's listen, on the same bus. An id obtained
        // here can therefore be removed through either service from the same window; only the
        // argument name differs, "channelId" here and "eventId" there.
        add("register_listener",
            [this](Invocation&& call) { add_listener(m_core, std::move(call), "handler"); });
        add("remove_listener",
            [this](Invocation&& call) { remove_listener(m_core, std::move(call), "channelId"); });
    }

  private:
    AppCore& m_core;
};

} // namespace

std::unique_ptr<Plugin> make_event_service(AppCore& core) {
    return std::make_unique<EventService>(core);
}

std::unique_ptr<Plugin> make_app_service(AppCore& core) {
    return std::make_unique<AppService>(core);
}

// The caller owns the returned services, and they come in a fixed order: window, webview, event,
// app, path.
std::vector<std::unique_ptr<Plugin>> make_core_services(AppCore& core) {
    std::vector<std::unique_ptr<Plugin>> services;
    services.push_back(make_window_service(core));
    services.push_back(make_webview_service(core));
    services.push_back(make_event_service(core));
    services.push_back(make_app_service(core));
    services.push_back(make_path_service(core));
    return services;
}

} // namespace framework

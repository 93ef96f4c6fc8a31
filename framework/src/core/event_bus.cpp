/*
 * Stores event listeners from pages and from native code in one map keyed by id, and finds those
 * that match an event. An empty `webview_label` marks a native listener, which has a handler; a
 * page listener has a label and a callback id instead. Lookups return lists of their own, so
 * callers can run handlers while the map changes. The bus does no locking itself.
 */
#include "core/event_bus.hpp"

namespace framework {

// The label must not be empty, or the entry would be treated as a native listener with no handler.
EventListenerId EventBus::add_page_listener(std::string webview_label, std::string event,
                                            std::uint64_t callback_id) {
    auto id = m_next_id++;
    m_listeners.emplace(id, Listener{std::move(event), std::move(webview_label), callback_id, {}});
    return id;
}

EventListenerId EventBus::add_native_listener(std::string event, EventHandler handler) {
    auto id = reserve_id();
    add_native_listener(id, std::move(event), std::move(handler));
    return id;
}

// Takes an id reserved earlier, so a caller can know the id before the listener is in the map.
void EventBus::add_native_listener(EventListenerId id, std::string event, EventHandler handler) {
    m_listeners.emplace(id, Listener{std::move(event), {}, 0, std::move(handler)});
}

bool EventBus::remove(EventListenerId id, std::optional<std::string_view> webview_label) {
    auto it = m_listeners.find(id);
    if (it == m_listeners.end()) {
        return false;
    }
    // With a label given, only that page's own listeners can be removed; a foreign id is left
    // alone and reported as false, like an unknown one.
    if (webview_label && it->second.webview_label != *webview_label) {
        return false;
    }
    m_listeners.erase(it);
    return true;
}

void EventBus::remove_webview(std::string_view webview_label) {
    std::erase_if(m_listeners, [&](const auto& entry) {
        // Native entries have an empty label, so without the first test an empty argument would
        // erase all of them.
        return !entry.second.webview_label.empty() && entry.second.webview_label == webview_label;
    });
}

std::vector<EventBus::PageTarget>
EventBus::page_targets(std::string_view event,
                       std::optional<std::string_view> webview_label) const {
    std::vector<PageTarget> targets;
    for (const auto& [id, listener] : m_listeners) {
        if (listener.webview_label.empty() || listener.event != event) {
            continue;
        }
        // Without a label, the listeners of all pages for this event are returned.
        if (webview_label && listener.webview_label != *webview_label) {
            continue;
        }
        targets.push_back(PageTarget{listener.webview_label, listener.callback_id, id});
    }
    return targets;
}

std::vector<EventHandler> EventBus::native_handlers(std::string_view event) const {
    std::vector<EventHandler> handlers;
    for (const auto& [id, listener] : m_listeners) {
        if (listener.webview_label.empty() && listener.event == event) {
            handlers.push_back(listener.handler);
        }
    }
    return handlers;
}

bool EventBus::has_page_listener(std::string_view webview_label, std::string_view event) const {
    return !page_targets(event, webview_label).empty();
}

std::string event_delivery_script(std::uint64_t callback_id, std::string_view event,
                                  EventListenerId listener_id, const nlohmann::json& payload) {
    // Each inner pair starts with a string, so the JSON library builds an object. For callback 7
    // and listener 3 the script calls `__deliver` with 7 and an object whose id is 3. The `&&`
    // makes it do nothing in a page without the bridge.
    nlohmann::json message = {{"event", event}, {"id", listener_id}, {"payload", payload}};
    // JSON text is a JavaScript expression; replacing invalid UTF-8 keeps it one.
    return "window.__BRIDGE__&&window.__BRIDGE__.__deliver(" + std::to_string(callback_id) + "," +
           message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

} // namespace framework

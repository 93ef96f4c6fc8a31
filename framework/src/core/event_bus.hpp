#pragma once

#include "framework/app_handle.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Who listens to which event: page listeners by webview label and page callback id,
// native listeners by handler. UI thread only; the application posts emits from other
// threads to it.
class EventBus {
  public:
    struct PageTarget {
        std::string webview_label;
        std::uint64_t callback_id = 0;
        EventListenerId id = 0;
    };

    EventListenerId add_page_listener(std::string webview_label, std::string event,
                                      std::uint64_t callback_id);
    EventListenerId add_native_listener(std::string event, EventHandler handler);
    // An id handed out now for a listener added later, so another thread never waits for
    // the UI thread to learn it. Safe from any thread.
    EventListenerId reserve_id() { return m_next_id++; }
    void add_native_listener(EventListenerId id, std::string event, EventHandler handler);
    // Removes a listener; a page may only remove its own (`webview_label` given).
    bool remove(EventListenerId id, std::optional<std::string_view> webview_label = {});
    // The page of `webview_label` is gone or reloading: its listeners go with it.
    void remove_webview(std::string_view webview_label);

    // Page listeners of `event`, in registration order, optionally only those of one webview.
    std::vector<PageTarget> page_targets(std::string_view event,
                                         std::optional<std::string_view> webview_label) const;
    std::vector<EventHandler> native_handlers(std::string_view event) const;
    bool has_page_listener(std::string_view webview_label, std::string_view event) const;

  private:
    struct Listener {
        std::string event;
        std::string webview_label; // empty for native listeners
        std::uint64_t callback_id = 0;
        EventHandler handler;
    };

    std::map<EventListenerId, Listener> m_listeners; // ids grow, so map order = add order
    std::atomic<EventListenerId> m_next_id = 1;
};

// The page-side script that hands one event to the page's callback.
std::string event_delivery_script(std::uint64_t callback_id, std::string_view event,
                                  EventListenerId listener_id, const nlohmann::json& payload);

} // namespace framework

/*
 * Picks the URLs of the application's own schemes out of launch arguments, hand-overs and
 * navigations, with `own_urls` as the filter for all three. Launch URLs are stored for
 * `get_current`; later ones go out as an event through `announce` and leave that list alone.
 * `prepare` starts receiving from other processes and the destructor stops it. The sending side,
 * `hand_over_to_running_instance`, is static and works before a plugin exists.
 */
#include "framework/plugins/deep_link_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace framework::plugins {

namespace {

// The scheme of an absolute URL, lower-cased; empty when `text` does not start with one.
std::string scheme_of(std::string_view text) {
    // The first colon ends the scheme, so "/tmp/x:y" fails on its leading '/' and ":x" on its
    // empty scheme.
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return {};
    std::string scheme;
    for (char c : text.substr(0, colon)) {
        // The character functions are undefined for negative values, which a plain char can hold.
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
            return {};
        scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    return scheme;
}

} // namespace

DeepLinkPlugin::DeepLinkPlugin(std::vector<std::string> schemes,
                               std::vector<std::string> launch_arguments)
    : m_schemes(std::move(schemes)) {
    for (auto& scheme : m_schemes)
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    m_launch_urls = own_urls(m_schemes, launch_arguments);
    set_commands(make_commands());
}

std::vector<std::string> DeepLinkPlugin::own_urls(const std::vector<std::string>& schemes,
                                                  const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (const auto& argument : arguments) {
        auto scheme = scheme_of(argument);
        // The configured scheme passes through `scheme_of` too, so case does not matter. The test
        // for an empty scheme is needed because a malformed configured scheme also yields an empty
        // string and would otherwise match every argument that is no URL.
        bool own = std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) {
            return scheme_of(s + ":") == scheme && !scheme.empty();
        });
        // The argument is kept as it was written; only the comparison is lower-cased.
        if (own)
            urls.push_back(argument);
    }
    return urls;
}

Result<bool>
DeepLinkPlugin::hand_over_to_running_instance(platform::DeepLinkChannel& channel,
                                              const std::vector<std::string>& schemes,
                                              const std::vector<std::string>& arguments) {
    auto urls = own_urls(schemes, arguments);
    // With no URL to pass on, the channel is not asked, so a plain second start gets false even
    // while another instance runs.
    if (urls.empty())
        return false;
    return channel.hand_over(urls);
}

DeepLinkPlugin::~DeepLinkPlugin() {
    // The channel is shared and may outlive the plugin, while its receiver holds `this`. It is
    // null when `prepare` found no such service.
    if (m_channel)
        m_channel->stop_receiving();
}

Result<void> DeepLinkPlugin::prepare(PluginContext& context) {
    if (auto& channel = context.services().deep_links) {
        m_channel = channel;
        // Another process's list is filtered again by this instance's schemes, so foreign URLs are
        // never announced.
        auto receiving = channel->receive(
            [this](std::vector<std::string> urls) { announce(own_urls(m_schemes, urls)); });
        // Without the channel this instance still works; only later processes cannot
        // reach it, so they run as instances of their own.
        if (!receiving.has_value())
            std::cerr << "deep links from other processes will not arrive: "
                      << receiving.error().message << '\n';
    }
    return {};
}

void DeepLinkPlugin::announce(std::vector<std::string> urls) {
    // A list that the filter left empty causes no event.
    if (!urls.empty())
        context().emit("deep-link://new-url", urls);
}

bool DeepLinkPlugin::intercept_navigation(std::string_view url) {
    auto urls = own_urls(m_schemes, {std::string(url)});
    if (urls.empty())
        return false;
    announce(std::move(urls));
    return true;
}

CommandTable DeepLinkPlugin::make_commands() {
    CommandTable table;
    table.add("get_current", RunsOn::UiThread, [this](Invocation&& call) {
        call.resolve(m_launch_urls.empty() ? nlohmann::json(nullptr)
                                           : nlohmann::json(m_launch_urls));
    });
    return table;
}

} // namespace framework::plugins

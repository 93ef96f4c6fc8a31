#pragma once

#include "framework/platform/deep_links.hpp"
#include "framework/table_plugin.hpp"

#include <memory>
#include <string>
#include <vector>

namespace framework::plugins {

// URLs of the application's own schemes: those the process was started with
// (`get_current`) and those that arrive later, each announced to every window as
// "deep-link://new-url" with the list of URLs. Later arrivals come from a second process
// that hands its URLs over, or from a webview that was about to navigate to one.
class DeepLinkPlugin final : public TablePlugin {
  public:
    // `schemes`: the configured schemes, without ":"; `launch_arguments`: the process's
    // command-line arguments after the program name.
    DeepLinkPlugin(std::vector<std::string> schemes, std::vector<std::string> launch_arguments);
    // Hand-overs that arrive from now on find nobody: they must not reach a plugin that
    // is gone.
    ~DeepLinkPlugin() override;

    std::string_view name() const override { return "deep-link"; }
    bool intercept_navigation(std::string_view url) override;

    // The arguments that are URLs of `schemes`, in order.
    static std::vector<std::string> own_urls(const std::vector<std::string>& schemes,
                                             const std::vector<std::string>& arguments);
    // Before anything else starts: hands the launch URLs to an instance that is already
    // running. True when one took them; this process then has nothing left to do.
    static Result<bool> hand_over_to_running_instance(platform::DeepLinkChannel& channel,
                                                      const std::vector<std::string>& schemes,
                                                      const std::vector<std::string>& arguments);

  private:
    Result<void> prepare(PluginContext& context) override;
    void announce(std::vector<std::string> urls);

    std::vector<std::string> m_schemes;
    std::vector<std::string> m_launch_urls;
    std::shared_ptr<platform::DeepLinkChannel> m_channel;
    CommandTable make_commands();
};

} // namespace framework::plugins

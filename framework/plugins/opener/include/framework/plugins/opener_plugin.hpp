#pragma once

#include "framework/command_table.hpp"
#include "framework/plugin.hpp"

namespace framework::plugins {

// Opens URLs and files with the desktop's default application, each within its scope,
// and shows files in the file manager. With page links on, every page of the
// application hands its external link clicks to `open_url`.
class OpenerPlugin final : public Plugin {
  public:
    enum class PageLinks { Off, On };
    explicit OpenerPlugin(PageLinks page_links) : m_page_links(page_links) {}

    std::string_view name() const override { return "opener"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;
    // The commands as data: names, where each runs, handlers.
    const CommandTable& commands() const { return m_commands; }
    std::string_view page_script() const override;

  private:
    PageLinks m_page_links;
    PluginContext* m_context = nullptr;
    CommandTable make_commands();
    CommandTable m_commands = make_commands();
};

} // namespace framework::plugins

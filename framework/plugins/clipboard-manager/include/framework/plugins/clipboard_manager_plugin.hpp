#pragma once

#include "framework/command_table.hpp"
#include "framework/plugin.hpp"

namespace framework::plugins {

// Plain text on the desktop clipboard.
class ClipboardManagerPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "clipboard-manager"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;
    // The commands as data: names, where each runs, handlers.
    const CommandTable& commands() const { return m_commands; }

  private:
    PluginContext* m_context = nullptr;
    CommandTable make_commands();
    CommandTable m_commands = make_commands();
};

} // namespace framework::plugins

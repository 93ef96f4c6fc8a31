#pragma once

#include "framework/command_table.hpp"
#include "framework/plugin.hpp"

namespace framework::plugins {

// Open-file, save-file and message dialogs. Every file or folder the user picks, and
// every path chosen to save to, is admitted to the file-system scope until exit.
class DialogPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "dialog"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;
    // The commands as data: names, where each runs, handlers.
    const CommandTable& commands() const { return m_commands; }

  private:
    void open(Invocation&& call);
    void save(Invocation&& call);
    void message(Invocation&& call);

    PluginContext* m_context = nullptr;
    CommandTable make_commands();
    CommandTable m_commands = make_commands();
};

} // namespace framework::plugins

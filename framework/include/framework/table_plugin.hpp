#pragma once

#include "framework/command_table.hpp"
#include "framework/plugin.hpp"

#include <string_view>
#include <utility>

namespace framework {

// A plugin whose commands are one CommandTable. It keeps the context it was initialised
// with and hands every call to its table, so a plugin adds only its table (given in its
// constructor) and, where it needs one, a check or start-up step in `prepare`.
class TablePlugin : public Plugin {
  public:
    Result<void> initialize(PluginContext& context) final {
        m_context = &context;
        return prepare(context);
    }

    bool handle(std::string_view command, Invocation&& call) final {
        return m_commands.dispatch(command, std::move(call), m_context->runtime());
    }

    // The commands as data: names, where each runs, handlers.
    const CommandTable& commands() const { return m_commands; }

  protected:
    void set_commands(CommandTable commands) { m_commands = std::move(commands); }
    // Runs once the application is built; a plugin that needs a desktop service checks for
    // it here. Nothing by default.
    virtual Result<void> prepare(PluginContext& /*context*/) { return ok(); }
    // Valid from initialisation on, which comes before any call.
    PluginContext& context() const { return *m_context; }

  private:
    PluginContext* m_context = nullptr;
    CommandTable m_commands;
};

} // namespace framework

#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Ending the application with an exit code, or restarting it.
class ProcessPlugin final : public TablePlugin {
  public:
    ProcessPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "process"; }

  private:
    Result<void> prepare(PluginContext& context) override;
    CommandTable make_commands();
};

} // namespace framework::plugins

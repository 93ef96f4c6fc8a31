#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// Ending the application with an exit code, or restarting it.
class ProcessPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "process"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

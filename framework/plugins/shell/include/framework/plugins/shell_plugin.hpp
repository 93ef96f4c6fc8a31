#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// Opens a target that matches the shell scope with the desktop's default handler. The
// process commands of this plugin's manifest are not offered.
class ShellPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "shell"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

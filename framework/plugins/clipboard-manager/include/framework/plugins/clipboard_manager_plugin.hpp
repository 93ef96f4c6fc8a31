#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// Plain text on the desktop clipboard.
class ClipboardManagerPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "clipboard-manager"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

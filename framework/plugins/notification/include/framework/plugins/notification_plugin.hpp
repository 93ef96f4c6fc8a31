#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// Desktop notifications with a title and a body. The desktop asks no permission, so the
// permission queries answer "granted"; channels, actions and the lists of shown
// notifications have no meaning here and answer the unsupported text.
class NotificationPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "notification"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// HTTP requests on behalf of a page. The access table grants this plugin no URL, so every
// request is refused by the scope; pages use the webview's own fetch instead.
class HttpPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "http"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

#pragma once

#include "framework/plugin.hpp"

namespace framework::plugins {

// Whole-file reads and writes and the usual file and folder operations, each on paths
// that the file-system scope admits. File bytes travel as binary bodies both ways.
class FsPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "fs"; }
    Result<void> initialize(PluginContext& context) override;
    bool handle(std::string_view command, Invocation&& call) override;

  private:
    PluginContext* m_context = nullptr;
};

} // namespace framework::plugins

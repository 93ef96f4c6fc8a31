#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Whole-file reads and writes and the usual file and folder operations, each on paths
// that the file-system scope admits. File bytes travel as binary bodies both ways.
class FsPlugin final : public TablePlugin {
  public:
    FsPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "fs"; }

  private:
    CommandTable make_commands();
};

} // namespace framework::plugins

#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Opens a target that matches the shell scope with the desktop's default handler. The
// process commands of this plugin's manifest are not offered.
class ShellPlugin final : public TablePlugin {
  public:
    ShellPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "shell"; }

  private:
    CommandTable make_commands();
};

} // namespace framework::plugins

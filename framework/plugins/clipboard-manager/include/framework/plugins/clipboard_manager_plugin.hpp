#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Plain text on the desktop clipboard.
class ClipboardManagerPlugin final : public TablePlugin {
  public:
    ClipboardManagerPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "clipboard-manager"; }

  private:
    CommandTable make_commands();
};

} // namespace framework::plugins

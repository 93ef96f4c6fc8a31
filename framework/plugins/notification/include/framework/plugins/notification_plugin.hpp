#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Desktop notifications with a title and a body. The desktop asks no permission, so the
// permission queries answer "granted"; channels, actions and the lists of shown
// notifications have no meaning here and answer the unsupported text.
class NotificationPlugin final : public TablePlugin {
  public:
    NotificationPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "notification"; }

  private:
    CommandTable make_commands();
};

} // namespace framework::plugins

#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Open-file, save-file and message dialogs. Every file or folder the user picks, and
// every path chosen to save to, is admitted to the file-system scope until exit.
class DialogPlugin final : public TablePlugin {
  public:
    DialogPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "dialog"; }

  private:
    Result<void> prepare(PluginContext& context) override;
    void open(Invocation&& call);
    void save(Invocation&& call);
    void message(Invocation&& call);

    CommandTable make_commands();
};

} // namespace framework::plugins

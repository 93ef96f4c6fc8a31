#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// HTTP requests on behalf of a page. The access table grants this plugin no URL, so every
// request is refused by the scope; pages use the webview's own fetch instead.
class HttpPlugin final : public TablePlugin {
  public:
    HttpPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "http"; }

  private:
    CommandTable make_commands();
};

} // namespace framework::plugins

#pragma once

#include "framework/table_plugin.hpp"

namespace framework::plugins {

// Opens URLs and files with the desktop's default application, each within its scope,
// and shows files in the file manager. With page links on, every page of the
// application hands its external link clicks to `open_url`.
class OpenerPlugin final : public TablePlugin {
  public:
    enum class PageLinks { Off, On };
    explicit OpenerPlugin(PageLinks page_links) : m_page_links(page_links) {
        set_commands(make_commands());
    }

    std::string_view name() const override { return "opener"; }
    std::string_view page_script() const override;

  private:
    PageLinks m_page_links;
    CommandTable make_commands();
};

} // namespace framework::plugins

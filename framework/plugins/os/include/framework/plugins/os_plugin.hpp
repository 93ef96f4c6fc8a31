#pragma once

#include "framework/table_plugin.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace framework::plugins {

// Facts about the operating system: platform, type, family, architecture, version,
// locale and executable extension.
class OsPlugin final : public TablePlugin {
  public:
    OsPlugin() { set_commands(make_commands()); }
    std::string_view name() const override { return "os"; }

  private:
    static CommandTable make_commands();
};

namespace os_facts {
// The processor architecture by the names pages expect ("x86_64", "aarch64", "x86", ...).
std::string architecture(std::string_view machine);
// VERSION_ID of an os-release text, or nullopt when it has none.
std::optional<std::string> release_version(std::string_view os_release);
// The first locale of LC_ALL, LC_MESSAGES, LANG as a BCP 47 tag ("de_AT.UTF-8" gives
// "de-AT"); nullopt for the "C" and "POSIX" locales or when none is set.
std::optional<std::string> locale_tag(const char* lc_all, const char* lc_messages,
                                      const char* lang);
} // namespace os_facts

} // namespace framework::plugins

#pragma once

#include "framework/access_table.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// One page call as the check sees it. Whether the page is the application's own content
// (the embedded assets under its scheme, or the development server in a development
// build) is the bridge's finding; a remote page's URL is matched against remote entries.
struct AccessCall {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    AccessContext page;
    std::string_view page_url;
};

enum class CommandKind : std::uint8_t {
    plugin,      // "plugin:<plugin>|<command>": goes to that plugin or core service
    application, // any other name: goes to the application's command handler
};

// What an allowed call carries on: where it goes and the command scopes of the entries
// that matched (empty for the application's own commands).
struct AccessGrant {
    CommandKind kind;
    std::vector<std::uint64_t> command_scope_ids;
};

// The run-time access authority: the resolved table with its patterns compiled, behind
// one lock. `check` takes the lock, looks the name up, copies what the call needs and
// releases the lock before it returns, so a running command never holds it.
class AccessAuthority {
  public:
    // Compiles every label and URL pattern of the table. Fails only for a faulty build.
    static Result<std::unique_ptr<AccessAuthority>> create(const AccessTableData& table);

    // Allowed: where the call goes. Refused: "Command {cmd} not allowed by ACL".
    Result<AccessGrant> check(const AccessCall& call) const;

    static std::string refusal_text(std::string_view command);

    ~AccessAuthority();
    AccessAuthority(const AccessAuthority&) = delete;
    AccessAuthority& operator=(const AccessAuthority&) = delete;

  private:
    struct Tables;
    explicit AccessAuthority(std::unique_ptr<Tables> tables);

    mutable std::mutex m_mutex;
    std::unique_ptr<const Tables> m_tables;
};

} // namespace framework

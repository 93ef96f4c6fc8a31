#pragma once

#include "framework/access.hpp"
#include "framework/access_authority.hpp"
#include "framework/access_table.hpp"
#include "framework/builder.hpp"
#include "framework/result.hpp"

#include <memory>
#include <string_view>

namespace framework {

// The builder's access check, answered by `authority` for every page call.
AccessCheck make_access_check(std::shared_ptr<const AccessAuthority> authority);

// Puts a resolved access table in charge of an application: every page call passes the
// table's check before anything runs, and the plugins apply the table's scopes, with the
// base folders of the path service for the application `identifier`. Fails only for a
// faulty table, which only a faulty build can produce.
Result<void> use_access_table(ApplicationBuilder& builder, const AccessTableData& table,
                              std::string_view identifier);

} // namespace framework

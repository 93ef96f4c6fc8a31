#pragma once

#include "framework/plugin.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace framework::plugins {

using ScopeCheck = std::function<Result<void>(const ScopeGuard&, const std::string&)>;

// Opens the call's `key` argument with the desktop's default handler once `check` admits
// it. A `with` argument (a program of the page's choosing) is refused: only the
// desktop's own handler ever runs.
void launch_in_scope(PluginContext& context, Invocation&& call, std::string_view key,
                     ScopeCheck check);

} // namespace framework::plugins

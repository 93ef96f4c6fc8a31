#pragma once

#include "framework/arguments.hpp"
#include "framework/command_table.hpp"
#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace framework::plugins {

// The one answer given by every command that this desktop has no meaning for.
std::string unsupported_text(std::string_view plugin, std::string_view command);

// Adds each of `commands` as a command that this desktop refuses with unsupported_text.
void add_unsupported(CommandTable& table, std::string_view plugin,
                     std::initializer_list<std::string_view> commands);
void add_unsupported(CommandTable& table, std::string_view plugin,
                     const std::set<std::string_view>& commands);

// The answer of a call whose desktop service this application was built without.
std::string missing_service_text(std::string_view service);

} // namespace framework::plugins

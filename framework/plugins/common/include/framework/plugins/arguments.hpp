#pragma once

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

// Reading a command's JSON arguments. Every failure names the key and the command, so a
// page that sends the wrong shape learns exactly what was wrong.
class Arguments {
  public:
    Arguments(const nlohmann::json& args, std::string_view command)
        : m_args(args), m_command(command) {}

    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<bool> flag(std::string_view key, bool fallback) const;
    Result<std::uint64_t> unsigned_integer(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key) const;
    // A member that must be present, of any JSON type (null included).
    Result<nlohmann::json> value(std::string_view key) const;
    // An object member, or an empty object when absent or null (the "options" records).
    Result<nlohmann::json> options(std::string_view key) const;

  private:
    const nlohmann::json* find(std::string_view key) const;
    Error missing(std::string_view key) const;
    Error wrong_type(std::string_view key, std::string_view wanted) const;

    const nlohmann::json& m_args;
    std::string m_command;
};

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

#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// How a command surface words an argument it cannot use. Pages read these texts, and each
// surface keeps the wording its callers already know. Every text starts
// "invalid args `<key>` for command `<command>`: ".
enum class ArgumentWording {
    // The core services: an absent, null or wrong-typed key alike is "expected <what>".
    Expected,
    // The plugins: an absent or null key is "command <command> missing required key <key>",
    // a wrong type "expected <what>".
    MissingKey,
    // The application's commands: an absent key is a missing key; null and every other
    // wrong value are described: "invalid type: null, expected a string".
    Described,
};

// The one reader of a command's JSON arguments, used by the core services, the plugins
// and the application's commands.
class Arguments {
  public:
    // `args` must outlive the reader.
    Arguments(const nlohmann::json& args, std::string_view command,
              ArgumentWording wording = ArgumentWording::MissingKey);
    // The arguments of a call. A call whose bytes came in place of its argument object
    // (null arguments beside a body) answers every key with the text that says so.
    Arguments(const Invocation& call, std::string_view command, ArgumentWording wording);

    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    // A boolean that must be there.
    Result<bool> boolean(std::string_view key) const;
    // A boolean, or `fallback` when absent or null.
    Result<bool> flag(std::string_view key, bool fallback) const;
    Result<std::uint64_t> unsigned_integer(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key) const;
    // A member that must be present, of any JSON type (null included).
    Result<nlohmann::json> value(std::string_view key) const;
    // An object member, or an empty object when absent or null (the "options" records).
    Result<nlohmann::json> options(std::string_view key) const;

    // For readers of other shapes: the member under `key` (null counts as absent unless
    // the wording describes values), or the failure its absence means.
    Result<const nlohmann::json*> member(std::string_view key, std::string_view wanted) const;
    // "invalid args `<key>` for command `<command>`: <reason>".
    Error invalid(std::string_view key, const std::string& reason) const;
    // The failure of a value of the wrong type, worded as the surface words it.
    Error wrong_type(std::string_view key, const nlohmann::json& found,
                     std::string_view wanted) const;

  private:
    const nlohmann::json* find(std::string_view key) const;
    Error missing(std::string_view key, std::string_view wanted) const;

    const nlohmann::json& m_args;
    std::string m_command;
    ArgumentWording m_wording;
    bool m_bytes_in_place_of_arguments = false;
};

// How an argument error names the value it met: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

} // namespace framework

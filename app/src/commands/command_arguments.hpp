#pragma once

#include "framework/arguments.hpp"
#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lumvo {

// Reads a command's named arguments out of its call. Each failure is the complete text
// the page receives: "invalid args `<key>` for command `<command>`: <reason>".
class CommandArguments {
  public:
    CommandArguments(std::string_view command, framework::Invocation& call);

    framework::Result<std::string> string(std::string_view key) const;
    // A JSON array of integers 0 to 255. When the object has no such member but the call
    // carries a binary body beside it (the page's fast path for large files), the body
    // is taken instead, without a copy.
    framework::Result<framework::Bytes> byte_sequence(std::string_view key);

  private:
    framework::Arguments reader() const;

    std::string m_command;
    framework::Invocation& m_call;
};

using framework::describe_json_value;

} // namespace lumvo

#pragma once

#include "framework/command_table.hpp"
#include "framework/plugin.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// A core service: a command table whose handlers all run on the UI thread, where they
// answer through the invocation.
class TableService : public Plugin {
  public:
    TableService(std::string name, Runtime& runtime)
        : m_name(std::move(name)), m_runtime(runtime) {}

    std::string_view name() const override { return m_name; }
    Result<void> initialize(PluginContext&) override { return ok(); }
    bool handle(std::string_view command, Invocation&& call) override {
        return m_commands.dispatch(command, std::move(call), m_runtime);
    }
    const CommandTable& commands() const { return m_commands; }

  protected:
    void add(std::string name, CommandTable::Handler handler) {
        m_commands.add(std::move(name), RunsOn::UiThread, std::move(handler));
    }

  private:
    std::string m_name;
    Runtime& m_runtime;
    CommandTable m_commands;
};

// Argument access with the error texts pages receive.
Result<std::string> string_arg(const Invocation& call, std::string_view key);
std::optional<std::string> optional_string_arg(const Invocation& call, std::string_view key);
Result<long long> integer_arg(const Invocation& call, std::string_view key);
Result<bool> bool_arg(const Invocation& call, std::string_view key);

} // namespace framework

#pragma once

#include "framework/plugin.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// A core service as data: each command name with its handler. Handlers run on the UI
// thread and answer through the invocation.
class CommandTable : public Plugin {
  public:
    using Handler = std::function<void(Invocation&& call)>;

    explicit CommandTable(std::string name) : m_name(std::move(name)) {}

    std::string_view name() const override { return m_name; }
    Result<void> initialize(PluginContext&) override { return ok(); }
    bool handle(std::string_view command, Invocation&& call) override {
        auto it = m_commands.find(command);
        if (it == m_commands.end()) {
            return false;
        }
        it->second(std::move(call));
        return true;
    }

  protected:
    void add(std::string name, Handler handler) {
        m_commands.emplace(std::move(name), std::move(handler));
    }

  private:
    std::string m_name;
    std::map<std::string, Handler, std::less<>> m_commands;
};

// Argument access with the error texts pages receive.
Result<std::string> string_arg(const Invocation& call, std::string_view key);
std::optional<std::string> optional_string_arg(const Invocation& call, std::string_view key);
Result<long long> integer_arg(const Invocation& call, std::string_view key);
Result<bool> bool_arg(const Invocation& call, std::string_view key);
// Answers the call with the result's value or its error text.
void answer(const Invocation& call, const Result<nlohmann::json>& result);
void answer(const Invocation& call, const Result<void>& result);

} // namespace framework

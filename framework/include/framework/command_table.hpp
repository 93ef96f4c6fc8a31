#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"
#include "framework/runtime.hpp"

#include <cassert>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Where a command's handler runs. The table is consulted on the UI thread; a handler that
// runs elsewhere gets the call moved into its task.
enum class RunsOn {
    UiThread, // at once: quick work, and anything that touches windows or the core
    Task,     // Runtime::spawn
    Blocking, // Runtime::spawn_blocking: files and other work that waits
};

// A command surface declared once, as data: each name, where it runs and its handler. The
// core services, every plugin and the application's own commands are tables. Filled before
// the first call; `dispatch` belongs to the UI thread, the rest is safe once filled.
class CommandTable {
  public:
    using Handler = std::function<void(Invocation&& call)>;

    CommandTable& add(std::string name, RunsOn runs_on, Handler handler) {
        m_entries.insert_or_assign(std::move(name),
                                   Entry{runs_on, std::make_shared<Handler>(std::move(handler))});
        return *this;
    }

    // Several names answered by one handler (aliases, commands this desktop refuses alike).
    CommandTable& add(std::initializer_list<std::string_view> names, RunsOn runs_on,
                      Handler handler) {
        auto shared = std::make_shared<Handler>(std::move(handler));
        for (auto name : names)
            m_entries.insert_or_assign(std::string(name), Entry{runs_on, shared});
        return *this;
    }

    // Runs the entry named `command` where it says; false when the table has no such name.
    bool dispatch(std::string_view command, Invocation&& call, Runtime& runtime) const {
        auto found = m_entries.find(command);
        if (found == m_entries.end())
            return false;
        const auto& [runs_on, handler] = found->second;
        switch (runs_on) {
        case RunsOn::UiThread:
            (*handler)(std::move(call));
            break;
        case RunsOn::Task:
            runtime.spawn(
                [handler, call = std::move(call)]() mutable { (*handler)(std::move(call)); });
            break;
        case RunsOn::Blocking:
            runtime.spawn_blocking(
                [handler, call = std::move(call)]() mutable { (*handler)(std::move(call)); });
            break;
        }
        return true;
    }

    // For a table whose entries all run on the UI thread, which needs no runtime.
    bool dispatch(std::string_view command, Invocation&& call) const {
        auto found = m_entries.find(command);
        if (found == m_entries.end())
            return false;
        assert(found->second.runs_on == RunsOn::UiThread);
        (*found->second.handler)(std::move(call));
        return true;
    }

    bool contains(std::string_view command) const { return m_entries.contains(command); }

    // Every name, in byte order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, entry] : m_entries)
            out.push_back(name);
        return out;
    }

  private:
    struct Entry {
        RunsOn runs_on;
        std::shared_ptr<Handler> handler;
    };
    std::map<std::string, Entry, std::less<>> m_entries;
};

// A result as the value a page receives: null for a Result<void>, else the value itself.
inline Result<nlohmann::json> json_answer(const Result<void>& result) {
    if (!result.has_value())
        return result.error();
    return nlohmann::json(nullptr);
}

template <typename T> Result<nlohmann::json> json_answer(const Result<T>& result) {
    if (!result.has_value())
        return result.error();
    return nlohmann::json(result.value());
}

// Answers the call with the result's value (null for a Result<void>) or its error text.
inline void answer(const Invocation& call, const Result<nlohmann::json>& result) {
    if (result.has_value())
        call.resolve(result.value());
    else
        call.reject(result.error().message);
}

inline void answer(const Invocation& call, const Result<void>& result) {
    answer(call, json_answer(result));
}

} // namespace framework

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace framework {

class AppHandle;

using Bytes = std::vector<std::uint8_t>;

// The reply channel of one page call. Exactly one answer reaches the page: the first
// call to any of these methods wins and later ones are ignored. Safe from any thread;
// the bridge carries the answer back to the page on the UI thread.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void resolve(nlohmann::json value) = 0;
    // Whole-file bytes go back as a binary body, never as a JSON array of numbers.
    virtual void resolve_bytes(Bytes bytes) = 0;
    virtual void reject(std::string message) = 0;
};

// One call from a page: `invoke(command, args)`, plus an optional binary body.
struct Invocation {
    std::string command;      // exactly as the page sent it
    nlohmann::json args;      // the JSON arguments; an object, or null when the page sent none
    Bytes body;               // binary request body; empty when the call carries JSON only
    std::string window_label; // label of the window whose page made the call
    std::shared_ptr<Responder> responder;
    // The application the calling page belongs to; the framework sets it before a
    // handler sees the call.
    AppHandle* app = nullptr;

    void resolve(nlohmann::json value) const { responder->resolve(std::move(value)); }
    void resolve_bytes(Bytes bytes) const { responder->resolve_bytes(std::move(bytes)); }
    void reject(std::string message) const { responder->reject(std::move(message)); }
};

// The application's handler for names that are not "plugin:<plugin>|<command>".
// Returns true when it took the call (and will answer it); false leaves the answer
// ("Command {cmd} not found") to the framework.
using CommandHandler = std::function<bool(Invocation&& call)>;

} // namespace framework

#pragma once

#include "framework/invocation.hpp"

#include <atomic>
#include <functional>
#include <string>

namespace framework {

// The answer to one page call as it goes back over the wire.
struct IpcAnswer {
    enum class Kind { Json, Binary, Failure };
    Kind kind = Kind::Json;
    Bytes body; // JSON text, raw bytes, or the failure text as a JSON string

    std::string content_type() const {
        return kind == Kind::Binary ? "application/octet-stream" : "application/json";
    }
    int status() const { return kind == Kind::Failure ? 400 : 200; }
};

IpcAnswer json_answer(const nlohmann::json& value);
IpcAnswer error_answer(const std::string& message);

// Guarantees exactly one answer per call: the first resolve/reject wins, later ones are
// ignored, and a call dropped by every holder without an answer is failed rather than
// left hanging in the page. `deliver` may run on any thread; the back end marshals it.
class IpcResponder final : public Responder {
  public:
    explicit IpcResponder(std::function<void(IpcAnswer)> deliver);
    ~IpcResponder() override;

    void resolve(nlohmann::json value) override;
    void resolve_bytes(Bytes bytes) override;
    void reject(std::string message) override;

    bool answered() const { return m_answered.load(); }

  private:
    void answer(IpcAnswer answer);

    std::atomic<bool> m_answered{false};
    std::function<void(IpcAnswer)> m_deliver;
};

} // namespace framework

/*
 * Builds wire answers and hands a single one per call to `m_deliver`. Resolving, rejecting and
 * destroying an unanswered responder all end in `answer`, where one atomic flag decides which of
 * them gets through.
 */
#include "bridge/ipc_responder.hpp"

namespace framework {

namespace {

Bytes to_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string dump(const nlohmann::json& value) {
    // Invalid UTF-8 in a text must not turn a reply into an exception on a worker thread.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

IpcAnswer json_answer(const nlohmann::json& value) {
    return IpcAnswer{IpcAnswer::Kind::Json, to_bytes(dump(value))};
}

IpcAnswer error_answer(const std::string& message) {
    return IpcAnswer{IpcAnswer::Kind::Failure, to_bytes(dump(nlohmann::json(message)))};
}

IpcResponder::IpcResponder(std::function<void(IpcAnswer)> deliver)
    : m_deliver(std::move(deliver)) {}

// Runs when the last holder lets go. The failure is delivered from whichever thread that happens
// on.
IpcResponder::~IpcResponder() {
    if (!m_answered.load()) {
        answer(error_answer("command ended without an answer"));
    }
}

void IpcResponder::resolve(nlohmann::json value) {
    answer(json_answer(value));
}

void IpcResponder::resolve_bytes(Bytes bytes) {
    answer(IpcAnswer{IpcAnswer::Kind::Binary, std::move(bytes)});
}

void IpcResponder::reject(std::string message) {
    answer(error_answer(message));
}

void IpcResponder::answer(IpcAnswer answer) {
    // `exchange` sets the flag and returns its old value in one step, so of two threads answering
    // together just one sees false and delivers.
    if (m_answered.exchange(true)) {
        return;
    }
    m_deliver(std::move(answer));
}

} // namespace framework

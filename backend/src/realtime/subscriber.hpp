#pragma once

#include <string>

namespace lumvo::backend::realtime {

struct OutgoingFrame {
    enum class Kind { Text, Binary };
    Kind kind = Kind::Text;
    std::string bytes;
};

// One realtime connection as the hub sees it. Both calls are safe from any thread and never
// block: a connection that cannot keep up closes itself instead of holding others back.
class Subscriber {
  public:
    virtual ~Subscriber() = default;
    virtual void deliver(OutgoingFrame frame) = 0;
    virtual void disconnect() = 0;
    // Ends one joined channel as the server does (phx_close), e.g. when the session whose
    // token admitted it has ended.
    virtual void end_channel(const std::string& topic) = 0;
};

} // namespace lumvo::backend::realtime

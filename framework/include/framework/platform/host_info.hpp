#pragma once

#include <optional>
#include <string>

namespace framework::platform {

// What the operating system says about the computer it runs on. Each call asks the
// system afresh; nothing is cached. Safe from any thread.
class HostInfo {
  public:
    virtual ~HostInfo() = default;
    // The host name's bytes up to the first NUL, unchecked (they may not be UTF-8);
    // nullopt when the system cannot report one.
    virtual std::optional<std::string> host_name() = 0;
    // The platform this build runs on, for example "linux".
    virtual std::string platform() = 0;
    // The operating system's version as the system records it, unchanged; nullopt when
    // it records none.
    virtual std::optional<std::string> os_version() = 0;
};

} // namespace framework::platform

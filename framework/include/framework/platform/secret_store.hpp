#pragma once

#include "framework/result.hpp"

#include <optional>
#include <string>

namespace framework::platform {

// The desktop's credential store (the Secret Service on Linux). One item per
// (service, account) pair holding one text. Blocking: call it from the blocking pool.
class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // nullopt when there is no such item.
    virtual Result<std::optional<std::string>> load(const std::string& service,
                                                    const std::string& account) = 0;
    // Creates the item or replaces its secret.
    virtual Result<void> save(const std::string& service, const std::string& account,
                              const std::string& secret) = 0;
    // Removing an item that does not exist succeeds.
    virtual Result<void> remove(const std::string& service, const std::string& account) = 0;
};

} // namespace framework::platform

/*
 * Holds the sign-in and registration checks that commands make before calling a service, and the
 * output they share.
 */
#include "commands/phone.hpp"

#include <iostream>

namespace lumvo::phone {

lumvo::Result<void> Phone::require_session() const {
    if (state.access_token().empty() || state.user_id().empty()) {
        return lumvo::make_error("not signed in: run signup or signin first");
    }
    return lumvo::ok();
}

lumvo::Result<void> Phone::require_device() const {
    LUMVO_TRY_VOID(require_session());
    if (state.device_id().empty()) {
        return lumvo::make_error("not registered: run register first");
    }
    return lumvo::ok();
}

// dump() without an indent escapes line breaks inside strings, keeping a record on one line; endl
// flushes it at once.
void print(const nlohmann::json& record) {
    std::cout << record.dump() << std::endl;
}

} // namespace lumvo::phone

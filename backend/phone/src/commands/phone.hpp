#pragma once

#include "backend_api.hpp"
#include "phone_state.hpp"

#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>

namespace lumvo::phone {

// What every command works with: the phone's kept state and the services it talks to.
struct Phone {
    PhoneState state;
    BackendApi api;

    lumvo::Result<void> require_session() const;
    // A session and a registered device row.
    lumvo::Result<void> require_device() const;
};

// A command's result: one JSON object on its own line of stdout.
void print(const nlohmann::json& record);

} // namespace lumvo::phone

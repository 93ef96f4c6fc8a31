#pragma once

#include "net/http_types.hpp"

#include <optional>
#include <string_view>

namespace lumvo::backend {

class Hub;

// The token of "Authorization: Bearer <token>", if the header has that form.
std::optional<std::string_view> bearer_token(const Request& request);
// Whether the `apikey` header carries the publishable key.
bool has_publishable_key(const Hub& hub, const Request& request);

} // namespace lumvo::backend

#pragma once

#include "net/http_types.hpp"

#include <optional>

namespace lumvo::backend {

class Hub;

// The web origin's pages: /, /auth/login, /auth/signup (GET shows, POST submits; both
// honour desktop=1&next=...), /auth/desktop/link (makes a one-time code and hands back
// lumvo://auth/callback?code=...), /help, /contact and /assets/site.css. Plain HTML and
// CSS, no script. nullopt when the path is not a page.
std::optional<StringResponse> handle_page(Hub& hub, const Request& request);

} // namespace lumvo::backend

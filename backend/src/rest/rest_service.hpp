#pragma once

#include "net/http_types.hpp"

namespace lumvo::backend {

class Hub;

// /rest/v1/<table> for `devices` and `transfers`, in the hosted backend's query syntax:
// GET with `select=`, `<column>=eq.<value>` filters, `order=<column>.asc|desc`, `limit`,
// `offset`, and the single-object Accept header; PATCH with the JSON of changed columns
// (Prefer: return=representation gives the rows back). A user reaches only the rows of
// their own account; the publishable key alone reaches none.
StringResponse handle_rest(Hub& hub, const Request& request);

} // namespace lumvo::backend

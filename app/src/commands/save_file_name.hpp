#pragma once

#include "framework/result.hpp"

#include <string_view>

namespace lumvo {

// A bare file name: not empty, not "." or "..", and no "/" anywhere, so that it can only
// name a file directly inside the folder it is joined to. The refusal names the name.
framework::Result<void> check_bare_file_name(std::string_view name);

} // namespace lumvo

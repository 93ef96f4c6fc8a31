#pragma once

#include <lumvo_server/result.hpp>
#include <string>
#include <string_view>

namespace lumvo::backend {

// Writes `text` to `path` through "<path>.tmp", synced and renamed into place, readable and
// writable by the user alone: a reader sees the old file or the whole new one, never a part.
lumvo::Result<void> write_private_file(const std::string& path, std::string_view text);

} // namespace lumvo::backend

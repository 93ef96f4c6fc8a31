#pragma once

#include "framework/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>

namespace lumvo {

// The store file and key of the tray-only flag.
inline constexpr const char* tray_only_store_file = "lumvo-auth.store.json";
inline constexpr const char* tray_only_key = "tray_only";

// The Dock icon is shown only when the stored flag is exactly the JSON boolean false; a
// store that could not be read, a missing key and any other value all mean tray only.
bool dock_visible_for_stored_tray_only(
    const framework::Result<std::optional<nlohmann::json>>& stored);

} // namespace lumvo

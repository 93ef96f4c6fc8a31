/*
 * Decides from a store read, testing for an error, a missing value and the JSON type before get,
 * which throws on a mismatch.
 */
#include "dock_visibility.hpp"

namespace lumvo {

bool dock_visible_for_stored_tray_only(
    const framework::Result<std::optional<nlohmann::json>>& stored) {
    if (!stored.has_value() || !stored.value().has_value())
        return false;
    const nlohmann::json& value = *stored.value();
    return value.is_boolean() && !value.get<bool>();
}

} // namespace lumvo

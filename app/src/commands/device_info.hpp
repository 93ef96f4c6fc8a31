#pragma once

#include "framework/platform/host_info.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumvo {

// The name a device goes by: the host name when it is UTF-8, else the fixed fallback.
std::string device_name(const std::optional<std::string>& host_name);

// "Unknown" for no version; a version of one to three decimal numbers becomes exactly
// three ("12" → "12.0.0"); any other text is kept as it is.
std::string os_version_text(const std::optional<std::string>& version);

// {"name", "platform", "version"}, asking each system query once.
nlohmann::json device_info(framework::platform::HostInfo& host);

} // namespace lumvo

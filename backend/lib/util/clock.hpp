#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend {

using SystemTime = std::chrono::system_clock::time_point;

std::int64_t unix_seconds(SystemTime when);
// "2025-01-31T09:05:07.123Z"
std::string iso8601_ms(SystemTime when);
// Parses the ISO-8601 date-times the clients write (date, "T" or " ", time with optional
// fraction, "Z" or a numeric offset). Nothing is accepted that a database would refuse.
std::optional<SystemTime> parse_iso8601(std::string_view text);
// "20130524T000000Z", the form of X-Amz-Date.
std::string amz_date(SystemTime when);
std::optional<SystemTime> parse_amz_date(std::string_view text);

} // namespace lumvo::backend

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvo::backend {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct Target {
    std::string path;  // as sent (still percent-encoded)
    std::string query; // raw, without "?"
};

Target split_target(std::string_view target);
// Percent-decodes; "+" becomes a space only when `plus_is_space` (form bodies, queries).
// Malformed escapes give nullopt.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);
// Every byte for which `keep` is false as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text, bool (*keep)(unsigned char));
// Every "%XX" except unreserved characters, as encodeURIComponent does.
std::string percent_encode_component(std::string_view text);
// Raw name/value pairs in order, split at "&" and the first "="; empty pairs skipped.
std::vector<std::pair<std::string_view, std::string_view>> split_query(std::string_view query);
// Decoded name/value pairs in order; a malformed pair gives nullopt. Form-style ("+" is a
// space) unless `plus_is_space` is false.
std::optional<QueryParams> parse_query(std::string_view query, bool plus_is_space = true);
std::optional<std::string> first_param(const QueryParams& params, std::string_view name);

} // namespace lumvo::backend

#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

const nlohmann::json* Arguments::find(std::string_view key) const {
    if (!m_args.is_object())
        return nullptr;
    auto it = m_args.find(key);
    return it == m_args.end() ? nullptr : &*it;
}

Error Arguments::missing(std::string_view key) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + m_command +
                      "`: command " + m_command + " missing required key " + std::string(key));
}

Error Arguments::wrong_type(std::string_view key, std::string_view wanted) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + m_command +
                      "`: expected " + std::string(wanted));
}

Result<std::string> Arguments::string(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return missing(key);
    if (!value->is_string())
        return wrong_type(key, "a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return std::optional<std::string>{};
    if (!value->is_string())
        return wrong_type(key, "a string");
    return std::optional<std::string>{value->get<std::string>()};
}

Result<bool> Arguments::flag(std::string_view key, bool fallback) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return fallback;
    if (!value->is_boolean())
        return wrong_type(key, "a boolean");
    return value->get<bool>();
}

Result<std::optional<std::uint64_t>>
Arguments::optional_unsigned_integer(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return std::optional<std::uint64_t>{};
    if (!value->is_number_integer() || value->get<std::int64_t>() < 0)
        return wrong_type(key, "a non-negative integer");
    return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
    auto value = optional_unsigned_integer(key);
    if (!value.has_value())
        return value.error();
    if (!value.value().has_value())
        return missing(key);
    return *value.value();
}

Result<std::int64_t> Arguments::integer(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return missing(key);
    if (!value->is_number_integer())
        return wrong_type(key, "an integer");
    return value->get<std::int64_t>();
}

Result<nlohmann::json> Arguments::value(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr)
        return missing(key);
    return *value;
}

Result<nlohmann::json> Arguments::options(std::string_view key) const {
    const auto* value = find(key);
    if (value == nullptr || value->is_null())
        return nlohmann::json::object();
    if (!value->is_object())
        return wrong_type(key, "an object");
    return *value;
}

std::string unsupported_text(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command) +
           " is not supported on this desktop";
}

template <typename Names>
void add_each_unsupported(CommandTable& table, std::string_view plugin, const Names& commands) {
    for (auto command : commands) {
        table.add(
            std::string(command), RunsOn::UiThread,
            [text = unsupported_text(plugin, command)](Invocation&& call) { call.reject(text); });
    }
}

void add_unsupported(CommandTable& table, std::string_view plugin,
                     std::initializer_list<std::string_view> commands) {
    add_each_unsupported(table, plugin, commands);
}

void add_unsupported(CommandTable& table, std::string_view plugin,
                     const std::set<std::string_view>& commands) {
    add_each_unsupported(table, plugin, commands);
}

std::string missing_service_text(std::string_view service) {
    return "this application has no " + std::string(service);
}

} // namespace framework::plugins

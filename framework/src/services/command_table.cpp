#include "services/command_table.hpp"

namespace framework {

namespace {

Error invalid(const Invocation& call, std::string_view key, std::string_view expected) {
    return make_error("invalid args `" + std::string(key) + "` for command `" + call.command +
                      "`: expected " + std::string(expected));
}

const nlohmann::json* member(const Invocation& call, std::string_view key) {
    if (!call.args.is_object()) {
        return nullptr;
    }
    auto it = call.args.find(key);
    return it == call.args.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

Result<std::string> string_arg(const Invocation& call, std::string_view key) {
    const auto* value = member(call, key);
    if (value == nullptr || !value->is_string()) {
        return invalid(call, key, "a string");
    }
    return value->get<std::string>();
}

std::optional<std::string> optional_string_arg(const Invocation& call, std::string_view key) {
    const auto* value = member(call, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

Result<long long> integer_arg(const Invocation& call, std::string_view key) {
    const auto* value = member(call, key);
    if (value == nullptr || !value->is_number_integer()) {
        return invalid(call, key, "an integer");
    }
    return value->get<long long>();
}

Result<bool> bool_arg(const Invocation& call, std::string_view key) {
    const auto* value = member(call, key);
    if (value == nullptr || !value->is_boolean()) {
        return invalid(call, key, "a boolean");
    }
    return value->get<bool>();
}

} // namespace framework

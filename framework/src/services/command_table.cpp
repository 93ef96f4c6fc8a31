/*
 * Reads single typed arguments out of a page call. Each helper builds a short-lived Arguments over
 * the call with the same wording, so errors read alike across services.
 */
#include "services/command_table.hpp"

#include "framework/arguments.hpp"

namespace framework {

namespace {

Arguments arguments_of(const Invocation& call) {
    return Arguments(call.args, call.command, ArgumentWording::Expected);
}

} // namespace

Result<std::string> string_arg(const Invocation& call, std::string_view key) {
    return arguments_of(call).string(key);
}

std::optional<std::string> optional_string_arg(const Invocation& call, std::string_view key) {
    // A value of another type counts as none here.
    auto value = arguments_of(call).optional_string(key);
    // Drops the error, so the caller cannot tell a missing value from one of the wrong type.
    return value.has_value() ? value.value() : std::nullopt;
}

Result<long long> integer_arg(const Invocation& call, std::string_view key) {
    FRAMEWORK_TRY(value, arguments_of(call).integer(key));
    return static_cast<long long>(value);
}

Result<bool> bool_arg(const Invocation& call, std::string_view key) {
    return arguments_of(call).boolean(key);
}

} // namespace framework

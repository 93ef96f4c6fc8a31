/*
 * Turns a page's request into an `IpcCall`. `decode_ipc_request` reads the command name from the
 * query, then looks for an `args` value there. If it exists, it is parsed as the JSON arguments
 * and the payload is kept as a raw body; otherwise the payload itself is parsed as the arguments
 * and the body stays empty. Bad input comes back as an error result.
 */
#include "bridge/ipc_request.hpp"

#include <optional>

namespace framework {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Empty text counts as "no arguments" and becomes JSON null. The `false` passed to `parse` turns
// exceptions off, so bad JSON shows up as a discarded value.
Result<nlohmann::json> parse_args(std::string_view text) {
    if (text.empty()) {
        return nlohmann::json(nullptr);
    }
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return make_error("invalid command arguments: not JSON");
    }
    return value;
}

} // namespace

// Keys are compared before decoding and the first match wins. In "cmd=a=b" only the first "="
// splits, giving "a=b"; a bare "cmd" gives an empty string, not nullopt.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        auto end = query.find('&');
        auto pair = query.substr(0, end);
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) {
            return eq == std::string_view::npos ? std::string()
                                                : percent_decode(pair.substr(eq + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, which is "/". Output is not decoded again, so
                // "%2541" ends as "%41".
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

Result<IpcCall> decode_ipc_request(std::string_view query, Bytes payload) {
    auto command = query_value(query, "cmd");
    if (!command || command->empty()) {
        return make_error("invalid page call: no command name");
    }
    IpcCall call;
    call.command = std::move(*command);
    if (auto args = query_value(query, "args")) {
        FRAMEWORK_TRY(parsed, parse_args(*args));
        call.args = std::move(parsed);
        call.body = std::move(payload);
        return call;
    }
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    FRAMEWORK_TRY(parsed, parse_args(text));
    call.args = std::move(parsed);
    return call;
}

} // namespace framework

/*
 * Builds the answers that routes send and the text that the request log keeps for a request. The
 * JSON, error and fault answers all end in text_reply, which sets the headers, while an answer
 * without a body is built apart. The log text is put together by hand as one JSON object, with the
 * masking done first and a long body cut after it.
 */
#include "api/replies.hpp"

#include "util/bounded_json.hpp"
#include "util/crypto.hpp"
#include "util/json_text.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace lumvo::backend {

namespace {
constexpr std::size_t logged_body_limit = 64 * 1024;
constexpr std::string_view password_mask = "********";

// The body as the request log keeps it: a password in a JSON object or a form (sign-up,
// sign-in) is replaced by a fixed mask; nothing else changes. Only bodies that mention a
// password are looked at, so the hot routes pay one search.
std::optional<std::string> body_with_password_masked(std::string_view body) {
    if (body.find("password") == std::string_view::npos)
        return std::nullopt;
    // Ordered, so the masked body keeps its members where the client put them.
    auto json = parse_outside_json<nlohmann::ordered_json>(body);
    if (json.is_object()) {
        auto it = json.find("password");
        if (it == json.end())
            return std::nullopt;
        *it = password_mask;
        return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // The form is rebuilt pair by pair with its encoding untouched: email=a&password=b becomes
    // email=a&password=********.
    std::string masked;
    bool changed = false;
    // A value that begins past the end of its name shows that an equals sign was there, so "a="
    // and "a" each keep their form.
    for (const auto& [name, value] : split_query(body)) {
        if (!masked.empty())
            masked += '&';
        masked += name;
        if (percent_decode(name, true) == "password") {
            masked += '=';
            masked += password_mask;
            changed = true;
        } else if (value.data() != nullptr && name.data() + name.size() < value.data()) {
            masked += '=';
            masked += value;
        }
    }
    // No change, for example when the word stands only in a value, lets the caller log the body
    // itself.
    return changed ? std::optional(masked) : std::nullopt;
}

} // namespace

StringResponse text_reply(http::status status, const Request& request, std::string body,
                          std::string_view content_type) {
    StringResponse response{status, request.version()};
    response.set(http::field::content_type, content_type);
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Works out Content-Length from the body, so it has to follow the line that sets it.
    response.prepare_payload();
    return response;
}

StringResponse json_reply(http::status status, const Request& request, const nlohmann::json& body) {
    // Bytes that are not valid UTF-8 are replaced; the library's default handler would throw.
    return text_reply(status, request,
                      body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                      "application/json");
}

StringResponse error_reply(http::status status, const Request& request, std::string_view code,
                           std::string_view message) {
    return json_reply(status, request, {{"error", code}, {"message", message}});
}

StringResponse empty_reply(http::status status, const Request& request) {
    StringResponse response{status, request.version()};
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

// Uses only the status, body and content type; the delay, the drop and a status of 0 are left to
// the caller.
StringResponse fault_reply(const Fault& fault, const Request& request) {
    return text_reply(static_cast<http::status>(fault.status), request, fault.body,
                      fault.content_type);
}

// Leaves out "seq" and "time", because RequestLog::append_text adds their size itself.
std::string describe_request(const IncomingRequest& incoming) {
    // Written as text: the log keeps it so and builds the JSON value only when the admin
    // interface reads it.
    const auto& request = incoming.request;
    const auto target = split_target(std::string_view(request.target()));
    std::string out = R"({"kind":"http","method":)";
    json_text::append_string(out, request.method_string());
    out += R"(,"path":)";
    json_text::append_string(out, target.path);
    out += R"(,"query":)";
    json_text::append_string(out, target.query);
    out += R"(,"headers":[)";
    bool first = true;
    for (const auto& field : request) {
        out += first ? "[" : ",[";
        first = false;
        json_text::append_string(out, field.name_string());
        out += ',';
        json_text::append_string(out, field.value());
        out += ']';
    }
    out += ']';
    if (incoming.upload_path) {
        out += R"(,"body_size":)";
        json_text::append_integer(out, static_cast<std::int64_t>(incoming.upload_size));
        out += R"(,"body":null,"body_truncated":true})";
        return out;
    }
    const auto masked = body_with_password_masked(request.body());
    const std::string& body = masked ? *masked : request.body();
    out += R"(,"body_size":)";
    json_text::append_integer(out, static_cast<std::int64_t>(request.body().size()));
    // Cut after masking, as a JSON body cut first would no longer parse. body_size still counts
    // what the client sent: a plain body of 70000 bytes gives 70000 there, with 65536 kept and
    // body_truncated true.
    std::string_view kept(body.data(), std::min(body.size(), logged_body_limit));
    out += R"(,"body_truncated":)";
    json_text::append_bool(out, kept.size() < body.size());
    // A cut through a multi-byte character also fails this test, and the text then goes out as
    // base64url.
    if (is_valid_utf8(kept)) {
        out += R"(,"body":)";
        json_text::append_string(out, kept);
    } else {
        out += R"(,"body_base64":)";
        json_text::append_string(out, crypto::base64url_encode(kept));
    }
    out += '}';
    return out;
}

} // namespace lumvo::backend

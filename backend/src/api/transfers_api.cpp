/*
 * Stores transfers between a user's devices and lists them again. A request first passes the
 * method check and the sign-in check, then a POST goes on to validation, device ownership, insert
 * and notification, while a GET goes to a paged query. Validation gathers its first complaint in
 * one string, and nothing touches the store until that string is known to be empty. Observers are
 * notified only after the row is stored.
 */
#include "api/transfers_api.hpp"

#include "api/replies.hpp"
#include "api/web_api_support.hpp"
#include "hub.hpp"
#include "store/row_list.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <charconv>

namespace lumvo::backend {

namespace {

// The server's part of a transfer is done once its row exists and the receiver has been
// notified; nothing reports delivery later, so the row starts and stays "completed".
constexpr std::string_view initial_status = "completed";
// Counts the bytes of the payload text as it arrives in the JSON member: 512 * 1024 = 524288.
constexpr std::size_t max_payload_bytes = 512 * 1024;

// Missing covers both a device that does not exist and one that belongs to another user, so an
// answer built on it does not tell a caller which of the two it is.
enum class DeviceOwner { Caller, Missing, Unknown };

// Unknown: the store failed, which says nothing about the device.
DeviceOwner owner_of(Database& db, const std::string& device_id, const std::string& user_id) {
    auto stmt = db.prepare("SELECT 1 FROM devices WHERE id = ? AND user_id = ?");
    if (!stmt.has_value())
        return DeviceOwner::Unknown;
    auto row = stmt.value().bind({device_id, user_id}).step();
    if (!row.has_value())
        return DeviceOwner::Unknown;
    // A successful step holds true when a row was found and false when there was none.
    return row.value() ? DeviceOwner::Caller : DeviceOwner::Missing;
}

// Turns an absent text into SQL NULL; an empty text stays an empty text.
SqlValue or_null(const std::optional<std::string>& value) {
    return value ? SqlValue{*value} : SqlValue{Null{}};
}

} // namespace

// Thirteen columns but twelve placeholders: encryption_key is a literal NULL in the statement. The
// bound values must therefore follow the column list with that column left out, so send_batch_id
// comes directly after content.
lumvo::Result<void> store_transfer(Database& db, const TransferRecord& record) {
    LUMVO_TRY(
        stmt,
        db.prepare(
            "INSERT INTO transfers (id, user_id, sender_device_id, receiver_device_id, content, "
            "encryption_key, send_batch_id, file_name, file_type, storage_path, file_size, "
            "status, created_at) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?)"));
    LUMVO_TRY_VOID(
        stmt.bind({record.id, record.user_id, or_null(record.sender_device_id),
                   record.receiver_device_id, record.content, or_null(record.send_batch_id),
                   or_null(record.file_name), record.file_type, or_null(record.storage_path),
                   record.file_size ? SqlValue{*record.file_size} : SqlValue{Null{}}, record.status,
                   record.created_at})
            .run());
    return lumvo::ok();
}

StringResponse transfer_created_reply(const Request& request, const TransferRecord& record) {
    return json_reply(
        http::status::created, request,
        {{"transfer",
          {{"id", record.id}, {"status", record.status}, {"created_at", record.created_at}}}});
}

namespace {

// Checks the body, fills in the fields the server owns, and stores the row if both devices belong
// to the caller. The user id comes from the access token, so a user_id in the body has no effect.
StringResponse create_transfer(Hub& hub, const Request& request, const std::string& user_id) {
    auto parsed = json_object_body(request);
    if (auto* refusal = std::get_if<StringResponse>(&parsed))
        return std::move(*refusal);
    const auto& body = std::get<nlohmann::json>(parsed);
    // Shared by all the readers below. They run to the end even after a failure, but only the
    // first message is kept and sent.
    std::string problem;
    TransferRecord record;
    // The empty fallback just fills the field: when it is used, problem is set as well and the
    // request is refused before the record is stored.
    record.receiver_device_id =
        required_text(body, "receiver_device_id", 1, 200, problem).value_or("");
    record.sender_device_id = required_text(body, "sender_device_id", 1, 200, problem);
    record.file_type = required_text(body, "transfer_type", 1, 20, problem).value_or("");
    record.content =
        required_text(body, "encrypted_payload", 1, max_payload_bytes, problem).value_or("");
    record.file_name = optional_text(body, "file_name", 1024, problem);
    record.send_batch_id = optional_text(body, "send_batch_id", 200, problem);
    record.storage_path = optional_text(body, "storage_path", 1024, problem);
    // Absent and null both leave the size unset. Zero is accepted; -1, 1.5 and "12" are refused,
    // because the value must be a JSON integer and not negative.
    if (body.contains("file_size") && !body["file_size"].is_null()) {
        if (body["file_size"].is_number_integer() && body["file_size"].get<std::int64_t>() >= 0)
            record.file_size = body["file_size"].get<std::int64_t>();
        else if (problem.empty())
            problem = "file_size must be a whole number of bytes, or null.";
    }
    // Looked at only when nothing failed before, so a missing transfer_type keeps its own message
    // and is not also reported as an unknown kind.
    if (problem.empty() && record.file_type != "image" && record.file_type != "file" &&
        record.file_type != "text" && record.file_type != "link")
        problem = "transfer_type must be \"image\", \"file\", \"text\" or \"link\".";
    if (!problem.empty())
        return invalid_body(request, problem);

    record.id = crypto::uuid_v4();
    record.user_id = user_id;
    record.status = std::string(initial_status);
    record.created_at = iso8601_ms(std::chrono::system_clock::now());

    // The database work only picks an outcome; the replies and the notification are made after
    // with_db has returned.
    enum class Outcome { Created, NotSender, NoReceiver, Failed };
    Outcome outcome = hub.with_db([&](Database& db) {
        // The sender id surely holds a value here: required_text returns none only when problem is
        // set, and that case has already been answered.
        const auto sender = owner_of(db, *record.sender_device_id, user_id);
        const auto receiver = owner_of(db, record.receiver_device_id, user_id);
        // Store failures are sorted out first, so that a failed lookup is answered with a 500 and
        // not as someone else's device. After that the sender is judged before the receiver: if
        // neither belongs to the caller, the answer is the 403.
        if (sender == DeviceOwner::Unknown || receiver == DeviceOwner::Unknown)
            return Outcome::Failed;
        if (sender != DeviceOwner::Caller)
            return Outcome::NotSender;
        if (receiver != DeviceOwner::Caller)
            return Outcome::NoReceiver;
        return store_transfer(db, record).has_value() ? Outcome::Created : Outcome::Failed;
    });
    switch (outcome) {
    case Outcome::NotSender:
        return error_reply(http::status::forbidden, request, "invalid_sender",
                           "The sending device is not one of your account's devices.");
    case Outcome::NoReceiver:
        return error_reply(http::status::not_found, request, "receiver_not_found",
                           "The receiving device is not one of your account's devices.");
    case Outcome::Failed:
        return error_reply(http::status::internal_server_error, request, "transfer_failed",
                           "The transfer could not be stored.");
    case Outcome::Created:
        break;
    }
    // Reached only for Created; every other outcome has returned, so observers never hear of a
    // transfer that was refused or not stored.
    hub.notify_transfer_inserted(record);
    return transfer_created_reply(request, record);
}

// Reads a whole number from the query. An absent parameter gives the fallback, while a bad one
// gives no value, so the caller can refuse it instead of quietly using the default.
std::optional<std::int64_t> count_param(const QueryParams& params, const char* name,
                                        std::int64_t fallback, std::int64_t min, std::int64_t max) {
    auto text = first_param(params, name);
    if (!text)
        return fallback;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The end check refuses trailing characters: "50x" parses as 50 but stops before the x. With a
    // range of 1 to 200, "200" passes, while "0" and "201" are refused, as are an empty text and a
    // number too large for 64 bits.
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max)
        return std::nullopt;
    return value;
}

StringResponse transfer_history(Hub& hub, const Request& request, const std::string& user_id,
                                std::string_view query) {
    auto params = parse_query(query);
    // A query that cannot be parsed leaves both values empty and so ends in the same 400 as a
    // value out of range.
    auto limit = params ? count_param(*params, "limit", 80, 1, 200) : std::nullopt;
    auto offset = params ? count_param(*params, "offset", 0, 0, 1000000) : std::nullopt;
    if (!limit || !offset)
        return error_reply(http::status::bad_request, request, "invalid_query",
                           "limit must be 1 to 200 and offset 0 or more.");
    // Rows are chosen by who owns the devices now, not by the transfer's user_id. The OR over two
    // subqueries yields a transfer between two of the caller's own devices once. rowid breaks ties
    // between equal timestamps, which keeps the order fixed from page to page: limit=80 with
    // offset=80 continues after the first 80 rows.
    auto transfers = hub.with_reader([&](Database& db) -> lumvo::Result<nlohmann::json> {
        LUMVO_TRY(
            stmt,
            db.prepare(
                "SELECT t.id, t.created_at, t.file_name, t.file_type, t.status, t.send_batch_id, "
                "t.sender_device_id, t.receiver_device_id, t.file_size, t.storage_path, "
                "r.id, r.name, s.id, s.name FROM transfers t "
                "LEFT JOIN devices r ON r.id = t.receiver_device_id "
                "LEFT JOIN devices s ON s.id = t.sender_device_id "
                "WHERE t.receiver_device_id IN (SELECT id FROM devices WHERE user_id = ?) "
                "OR t.sender_device_id IN (SELECT id FROM devices WHERE user_id = ?) "
                "ORDER BY t.created_at DESC, t.rowid DESC LIMIT ? OFFSET ?"));
        // The lambdas below read the current row of this statement, so they are meaningful only
        // while collect_rows is stepping through it.
        auto& s = stmt.bind({user_id, user_id, *limit, *offset});
        auto text_or_null = [&](int column) {
            auto value = s.optional_text(column);
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        // Expects an id at the given column and the name right after it. A LEFT JOIN without a
        // matching device gives a NULL id, so the party becomes null while the transfer itself
        // stays in the list.
        auto party = [&](int column) {
            return s.is_null(column)
                       ? nlohmann::json(nullptr)
                       : nlohmann::json{{"id", s.text(column)}, {"name", s.text(column + 1)}};
        };
        // The numbers are positions in the SELECT list; a column added or moved there shifts them.
        // Columns 10 and 11 are the receiver's id and name, 12 and 13 the sender's.
        return collect_rows(s, [&](const Statement&) -> nlohmann::json {
            return {{"id", s.text(0)},
                    {"created_at", s.text(1)},
                    {"file_name", text_or_null(2)},
                    {"file_type", s.text(3)},
                    {"status", s.text(4)},
                    {"send_batch_id", text_or_null(5)},
                    {"sender_device_id", text_or_null(6)},
                    {"receiver_device_id", s.text(7)},
                    {"file_size",
                     s.is_null(8) ? nlohmann::json(nullptr) : nlohmann::json(s.integer(8))},
                    {"storage_path", text_or_null(9)},
                    {"receiver", party(10)},
                    {"sender", party(12)}};
        });
    });
    // An empty list would tell the client there is no history.
    if (!transfers.has_value())
        return error_reply(http::status::internal_server_error, request, "transfers_failed",
                           "The transfers could not be read. Try again.");
    return json_reply(http::status::ok, request, {{"transfers", transfers.value()}});
}

} // namespace

StringResponse handle_transfers_api(Hub& hub, const Request& request, std::string_view query) {
    // The method is checked before the token, so a DELETE gets its 405 even without signing in.
    // Past this point anything that is not a POST is a GET.
    if (request.method() != http::verb::get && request.method() != http::verb::post)
        return method_not_allowed(request);
    auto caller = require_user(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&caller))
        return std::move(*refusal);
    const std::string user_id = std::get<AccessClaims>(caller).user_id;
    if (request.method() == http::verb::post)
        return create_transfer(hub, request, user_id);
    return transfer_history(hub, request, user_id, query);
}

} // namespace lumvo::backend

/*
 * Turns a GET or PATCH on a named table into one parameterised SQL statement, and its rows into
 * JSON. handle_rest checks the publishable key, the table, the bearer token and the query string
 * in that order before it builds SQL, and a failure ends the request there. Names in the SQL come
 * from the TableSpec, while the client's values are bound. The statement and its list of values
 * grow side by side, so both must keep the same order. The selected columns serve twice: for the
 * SQL list and for naming the JSON fields.
 */
#include "rest/rest_service.hpp"

#include "api/replies.hpp"
#include "api/request_auth.hpp"
#include "auth/tokens.hpp"
#include "hub.hpp"
#include "rest/table_access.hpp"
#include "store/row_list.hpp"
#include "util/bounded_json.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <charconv>

namespace lumvo::backend {

namespace {

constexpr std::string_view single_object_type = "application/vnd.pgrst.object+json";

// A refusal of the table interface. The HTTP status travels with the error code, so no
// caller has to work one out from the other.
struct RestError {
    http::status status;
    // Codes starting with PGRST are PostgREST's; the five-character ones are PostgreSQL SQLSTATEs.
    std::string code;
    std::string message;

    static RestError bad_request(std::string message) {
        return {http::status::bad_request, "PGRST100", std::move(message)};
    }
    static RestError invalid_body() {
        return {http::status::bad_request, "PGRST102", "Empty or invalid json"};
    }
    static RestError invalid_input(std::string message) {
        return {http::status::bad_request, "22P02", std::move(message)};
    }
    // Also the answer to a query parameter that is neither reserved nor a column: `foo=eq.1` on
    // devices gives "column devices.foo does not exist". A column left out of the TableSpec gets
    // the same text.
    static RestError missing_column(const TableSpec& table, std::string_view name) {
        return {http::status::bad_request, "42703",
                "column " + std::string(table.name) + "." + std::string(name) + " does not exist"};
    }
    static RestError permission_denied(std::string message) {
        return {http::status::forbidden, "42501", std::move(message)};
    }
    static RestError internal(std::string message) {
        return {http::status::internal_server_error, "XX000", std::move(message)};
    }
};

StringResponse rest_error(const Request& request, const RestError& error) {
    return json_reply(error.status, request,
                      {{"code", error.code},
                       {"details", nullptr},
                       {"hint", nullptr},
                       {"message", error.message}});
}

struct Query {
    // Points into the table's column list, which has static storage, so the pointers outlive the
    // request.
    std::vector<const Column*> select;
    std::vector<std::pair<const Column*, SqlValue>> filters;
    std::string order;
    // -1 means that no limit was given; parse_count refuses negatives, so a client cannot send it.
    // It is bound to LIMIT as it stands, which relies on the database reading a negative LIMIT as
    // no cap.
    std::int64_t limit = -1;
    std::int64_t offset = 0;
};

std::string trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// The number must use up the whole text and lie in 0 to 100000: "20" gives 20, while "20x", "-1",
// "100001" and an empty text give nullopt. A number too big for 64 bits is refused through ec.
std::optional<std::int64_t> parse_count(const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 100000)
        return std::nullopt;
    return value;
}

// A filter value as the column stores it.
std::optional<SqlValue> filter_value(const Column& column, const std::string& text) {
    switch (column.type) {
    // Bound as 1 or 0, the form in which parse_changes writes Booleans, so `is_active=eq.true`
    // compares with the integer 1. Other spellings such as "TRUE" or "1" are refused.
    case ColumnType::Boolean:
        if (text == "true")
            return SqlValue{std::int64_t{1}};
        if (text == "false")
            return SqlValue{std::int64_t{0}};
        return std::nullopt;
    case ColumnType::Integer: {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return SqlValue{value};
    }
    default:
        return SqlValue{text};
    }
}

// Stops at the first parameter it cannot accept. The names select, order, limit and offset are
// reserved and any other name is taken as a column filter, so a column with one of those four
// names could not be filtered on. Should params hold a name twice, a later order, limit or offset
// replaces the earlier one, whereas selects and filters add up.
std::variant<Query, RestError> parse_rest_query(const TableSpec& table, const QueryParams& params) {
    Query query;
    for (const auto& [name, value] : params) {
        if (name == "select") {
            std::size_t start = 0;
            for (;;) {
                auto comma = value.find(',', start);
                // On the last item comma is npos, and substr cuts the oversized length at the end
                // of the text. "id, name" yields "id" and then "name"; an empty item, as after a
                // trailing comma, is refused as a missing column.
                std::string item =
                    trim_spaces(std::string_view(value).substr(start, comma - start));
                if (item == "*") {
                    for (const auto& column : table.columns)
                        query.select.push_back(&column);
                } else if (const Column* column = find_column(table, item)) {
                    query.select.push_back(column);
                } else {
                    return RestError::missing_column(table, item);
                }
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (name == "order") {
            // "created_at.desc" splits at the first dot, and a bare "created_at" sorts ascending.
            // One sort column is understood: "name.asc,id.desc" would give the direction
            // "asc,id.desc" and be refused.
            auto dot = value.find('.');
            std::string column_name = value.substr(0, dot);
            std::string direction = dot == std::string::npos ? "asc" : value.substr(dot + 1);
            const Column* column = find_column(table, column_name);
            if (!column)
                return RestError::missing_column(table, column_name);
            if (direction != "asc" && direction != "desc")
                return RestError::bad_request("failed to parse order (" + value + ")");
            // Built from the spec's name and a fixed word, because a column name in ORDER BY
            // cannot be a bound parameter.
            query.order = std::string(column->name) + (direction == "asc" ? " ASC" : " DESC");
        } else if (name == "limit" || name == "offset") {
            auto count = parse_count(value);
            if (!count)
                return RestError::bad_request("failed to parse " + name + " (" + value + ")");
            (name == "limit" ? query.limit : query.offset) = *count;
        } else {
            const Column* column = find_column(table, name);
            if (!column)
                return RestError::missing_column(table, name);
            if (value.rfind("eq.", 0) != 0)
                return RestError::bad_request("failed to parse filter (" + value + ")");
            auto bound = filter_value(*column, value.substr(3));
            if (!bound)
                return RestError::invalid_input("invalid input syntax for the column " +
                                                std::string(column->name) + ": \"" +
                                                value.substr(3) + "\"");
            query.filters.emplace_back(column, std::move(*bound));
        }
    }
    if (query.select.empty())
        for (const auto& column : table.columns)
            query.select.push_back(&column);
    return query;
}

// Keeps the order of `columns`, because query_rows matches result positions to the same vector by
// index.
std::string select_list(const std::vector<const Column*>& columns) {
    std::string out;
    for (const auto* column : columns)
        out += (out.empty() ? "" : ", ") + std::string(column->name);
    return out;
}

// Builds "WHERE <row rule> AND c = ? ..." and the values for it.
std::string where_clause(const TableSpec& table, const Query& query, const std::string& user_id,
                         std::vector<SqlValue>& values) {
    // The row rule comes first and is always there, so filters joined with AND can narrow the
    // caller's rows but not widen them. A rule containing OR needs its own brackets, as the one
    // for transfers has, or the ANDs would bind to its last part alone. For transfers with a
    // status filter the values added are {user, user, status}.
    std::string sql = " WHERE " + std::string(table.row_rule);
    for (int i = 0; i < table.rule_params; ++i)
        values.emplace_back(user_id);
    for (const auto& [column, value] : query.filters) {
        sql += " AND " + std::string(column->name) + " = ?";
        values.push_back(value);
    }
    return sql;
}

enum class Access { Read, Write };

// A SELECT runs on a reader beside the writer; an UPDATE ... RETURNING takes the writer.
lumvo::Result<nlohmann::json> query_rows(Hub& hub, Access access, const std::string& sql,
                                         const std::vector<SqlValue>& values,
                                         const std::vector<const Column*>& columns) {
    auto run = [&](Database& db) -> lumvo::Result<nlohmann::json> {
        auto stmt = db.prepare(sql);
        if (!stmt.has_value())
            return stmt.error();
        // Parameters count from 1, while the result columns read below count from 0.
        for (std::size_t i = 0; i < values.size(); ++i)
            stmt.value().bind_at(static_cast<int>(i + 1), values[i]);
        return collect_rows(stmt.value(), [&](const Statement& row) {
            nlohmann::json object = nlohmann::json::object();
            // Position i of the row belongs to columns[i], which holds only if the SQL listed the
            // columns through select_list from this same vector. A column selected twice just
            // fills the same JSON key again.
            for (std::size_t i = 0; i < columns.size(); ++i)
                object[std::string(columns[i]->name)] =
                    column_value_json(columns[i]->type, row.optional_text(static_cast<int>(i)));
            return object;
        });
    };
    return access == Access::Read ? hub.with_reader(run) : hub.with_db(run);
}

// Rows as the Accept header asks: an array, or one bare object.
StringResponse rows_reply(http::status status, const Request& request, nlohmann::json rows) {
    if (request[http::field::accept].find(single_object_type) != std::string_view::npos) {
        // No row and several rows both lead to 406, so a client that asked for one object does not
        // get an array or null in its place.
        if (rows.size() != 1)
            return json_reply(
                http::status::not_acceptable, request,
                {{"code", "PGRST116"},
                 {"details", "The result contains " + std::to_string(rows.size()) + " rows"},
                 {"hint", nullptr},
                 {"message", "JSON object requested, multiple (or no) rows returned"}});
        auto reply = json_reply(status, request, rows[0]);
        reply.set(http::field::content_type, single_object_type);
        return reply;
    }
    return json_reply(status, request, rows);
}

// Checks a PATCH body key by key and gives the column and value pairs for the SET list. One bad
// key refuses the whole body, before any SQL is built.
std::variant<std::vector<std::pair<const Column*, SqlValue>>, RestError>
parse_changes(const TableSpec& table, const nlohmann::json& body) {
    // An empty object would leave SET with nothing after it, which is not valid SQL.
    if (!body.is_object() || body.empty())
        return RestError::invalid_body();
    std::vector<std::pair<const Column*, SqlValue>> changes;
    for (const auto& [key, value] : body.items()) {
        const Column* column = find_column(table, key);
        if (!column)
            return RestError::missing_column(table, key);
        if (!column->updatable)
            return RestError::permission_denied("permission denied for column " + key);
        // Of the columns updatable at present, last_seen is the one that null can clear. For a
        // Boolean or for `name`, null goes on to the switch, fails the type test there and is
        // answered as invalid input.
        if (value.is_null() && column->type != ColumnType::Boolean && column->name != "name") {
            changes.emplace_back(column, Null{});
            continue;
        }
        bool ok = false;
        switch (column->type) {
        case ColumnType::Boolean:
            // Takes JSON true or false, not 1 or "true". The stored 1 is what column_value_json
            // reads back as true.
            ok = value.is_boolean();
            if (ok)
                changes.emplace_back(column, std::int64_t{value.get<bool>() ? 1 : 0});
            break;
        case ColumnType::Timestamp: {
            // Stored in the table's one form (UTC, milliseconds) so ordering and equality
            // filters compare like with like, whatever offset the client wrote.
            auto when = value.is_string() ? parse_iso8601(value.get<std::string>()) : std::nullopt;
            ok = when.has_value();
            if (ok)
                changes.emplace_back(column, iso8601_ms(*when));
            break;
        }
        // Among the updatable columns `name` is the one that lands here. An updatable Integer
        // column would need a case of its own, since this one accepts strings.
        default:
            ok = value.is_string() && !value.get<std::string>().empty();
            if (ok)
                changes.emplace_back(column, value.get<std::string>());
            break;
        }
        // dump() gets the replace handler because its default throws on a string that is not valid
        // UTF-8.
        if (!ok)
            return RestError::invalid_input(
                "invalid input syntax for the column " + key + ": " +
                value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return changes;
}

} // namespace

StringResponse handle_rest(Hub& hub, const Request& request) {
    if (!has_publishable_key(hub, request))
        return json_reply(
            http::status::unauthorized, request,
            {{"message", "Invalid API key"}, {"hint", "Double check the apikey header."}});
    const auto target = split_target(std::string_view(request.target()));
    constexpr std::string_view rest_prefix = "/rest/v1/";
    const std::string_view path = target.path;
    // substr throws when its start lies past the end, hence the size test; "/rest/v1/" alone names
    // no table and gets the 404 as well. The text of the prefix is not compared, so the caller
    // must route only such paths here.
    const TableSpec* table =
        path.size() > rest_prefix.size() ? find_table(path.substr(rest_prefix.size())) : nullptr;
    if (!table)
        return rest_error(request, {http::status::not_found, "PGRST205",
                                    "Could not find the table in the schema cache"});

    // The caller: a signed-in user, or nobody when only the publishable key is shown.
    std::optional<std::string> user_id;
    // A bearer token equal to the publishable key counts as not signed in. Any other token has to
    // pass check_access_token: a bad one ends the request and is not treated as anonymous.
    if (auto token = bearer_token(request);
        token && !crypto::constant_time_equal(*token, hub.config().anon_key)) {
        auto outcome = check_access_token(hub, *token);
        if (auto* refusal = std::get_if<TokenRefusal>(&outcome))
            return rest_error(
                request, refusal->status >= 500
                             ? RestError::internal(refusal->message)
                             : RestError{http::status::unauthorized, "PGRST301", refusal->message});
        user_id = std::get<AccessClaims>(outcome).user_id;
    }

    auto params = parse_query(target.query);
    if (!params)
        return rest_error(request, RestError::bad_request("malformed query string"));
    auto parsed = parse_rest_query(*table, *params);
    if (auto* error = std::get_if<RestError>(&parsed))
        return rest_error(request, *error);
    const Query& query = std::get<Query>(parsed);
    const std::string anonymous_user; // matches no row: user ids are never empty

    if (request.method() == http::verb::get) {
        // For devices with `select=id,name&is_active=eq.true&limit=5` the statement is "SELECT id,
        // name FROM devices WHERE user_id = ? AND is_active = ? LIMIT ? OFFSET ?" and the values
        // are {user, 1, 5, 0}. Limit and offset go in last because their placeholders do.
        std::vector<SqlValue> values;
        std::string sql = "SELECT " + select_list(query.select) + " FROM " +
                          std::string(table->name) +
                          where_clause(*table, query, user_id.value_or(anonymous_user), values);
        if (!query.order.empty())
            sql += " ORDER BY " + query.order;
        sql += " LIMIT ? OFFSET ?";
        values.emplace_back(query.limit);
        values.emplace_back(query.offset);
        auto rows = query_rows(hub, Access::Read, sql, values, query.select);
        if (!rows.has_value())
            return rest_error(request, RestError::internal(rows.error().message));
        return rows_reply(http::status::ok, request, std::move(rows).value());
    }

    if (request.method() == http::verb::patch) {
        // transfers has no updatable column, so a PATCH on it ends here whatever its body holds.
        if (!table->columns.empty() && std::none_of(table->columns.begin(), table->columns.end(),
                                                    [](const Column& c) { return c.updatable; }))
            return rest_error(request, RestError::permission_denied("permission denied for table " +
                                                                    std::string(table->name)));
        auto changes = parse_changes(*table, parse_outside_json(request.body()));
        if (auto* error = std::get_if<RestError>(&changes))
            return rest_error(request, *error);
        std::vector<SqlValue> values;
        std::string sql = "UPDATE " + std::string(table->name) + " SET ";
        bool first = true;
        // SET stands before WHERE, so its values must be in the vector before where_clause adds
        // its own. `{"name": "Desk"}` with `id=eq.d1` gives "UPDATE devices SET name = ? WHERE
        // user_id = ? AND id = ?" and {"Desk", user, "d1"}.
        for (const auto& [column, value] : std::get<0>(changes)) {
            sql += (first ? "" : ", ") + std::string(column->name) + " = ?";
            first = false;
            values.push_back(value);
        }
        // Without filters the row rule stands alone, and the change reaches all of the caller's
        // rows.
        sql += where_clause(*table, query, user_id.value_or(anonymous_user), values);
        sql += " RETURNING " + select_list(query.select);
        auto rows = query_rows(hub, Access::Write, sql, values, query.select);
        if (!rows.has_value())
            return rest_error(request, RestError::internal(rows.error().message));
        // The update has been carried out by now; the header decides just what is sent back. 204
        // is also the answer when no row matched.
        if (request["Prefer"].find("return=representation") != std::string_view::npos)
            return rows_reply(http::status::ok, request, std::move(rows).value());
        return empty_reply(http::status::no_content, request);
    }

    return rest_error(request, RestError::permission_denied("permission denied for table " +
                                                            std::string(table->name)));
}

} // namespace lumvo::backend

/*
 * Holds the fixed list of tables and columns that the REST interface can name, and turns stored
 * values into JSON. A lookup by table name leads to a spec, and a lookup in that spec leads to a
 * column; null from either means the name is not offered, whether or not the database has it. The
 * pointers go into one static list, so callers may keep them without owning them.
 */
#include "rest/table_access.hpp"

#include <array>
#include <charconv>

namespace lumvo::backend {

namespace {

// Built on the first call and constant from then on. rule_params must equal the number of "?" in
// row_rule: transfers needs two, because a row belongs to a user who owns either the sending or
// the receiving device.
const std::array<TableSpec, 2>& tables() {
    // installation_id and device_fingerprint are the server's bookkeeping and stay hidden;
    // a user may change when a device was last seen, its name and whether it is active.
    static const std::array<TableSpec, 2> specs{
        TableSpec{"devices",
                  {{"id", ColumnType::Text, false},
                   {"user_id", ColumnType::Text, false},
                   {"name", ColumnType::Text, true},
                   {"type", ColumnType::Text, false},
                   {"platform", ColumnType::Text, false},
                   {"last_seen", ColumnType::Timestamp, true},
                   {"is_active", ColumnType::Boolean, true},
                   {"public_key", ColumnType::Text, false},
                   {"created_at", ColumnType::Timestamp, false}},
                  "user_id = ?",
                  1},
        TableSpec{"transfers",
                  {{"id", ColumnType::Text, false},
                   {"sender_device_id", ColumnType::Text, false},
                   {"receiver_device_id", ColumnType::Text, false},
                   {"content", ColumnType::Text, false},
                   {"encryption_key", ColumnType::Text, false},
                   {"send_batch_id", ColumnType::Text, false},
                   {"file_name", ColumnType::Text, false},
                   {"file_type", ColumnType::Text, false},
                   {"storage_path", ColumnType::Text, false},
                   {"file_size", ColumnType::Integer, false},
                   {"status", ColumnType::Text, false},
                   {"created_at", ColumnType::Timestamp, false}},
                  "(receiver_device_id IN (SELECT id FROM devices WHERE user_id = ?) OR "
                  "sender_device_id IN (SELECT id FROM devices WHERE user_id = ?))",
                  2},
    };
    return specs;
}

} // namespace

const TableSpec* find_table(std::string_view name) {
    for (const auto& table : tables())
        if (table.name == name)
            return &table;
    return nullptr;
}

const Column* find_column(const TableSpec& table, std::string_view name) {
    for (const auto& column : table.columns)
        if (column.name == name)
            return &column;
    return nullptr;
}

nlohmann::json column_value_json(ColumnType type, const std::optional<std::string>& text) {
    if (!text)
        return nullptr;
    // Expects Booleans stored as 1 or 0; a text other than "1" reads as false.
    if (type == ColumnType::Boolean)
        return *text == "1";
    if (type == ColumnType::Integer) {
        // Stays 0 if the stored text does not start with a number.
        long long value = 0;
        std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    }
    return *text;
}

} // namespace lumvo::backend

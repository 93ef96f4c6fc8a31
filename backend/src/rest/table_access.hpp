#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvo::backend {

enum class ColumnType { Text, Integer, Boolean, Timestamp };

struct Column {
    std::string_view name;
    ColumnType type;
    bool updatable;
};

// What a caller may see of a table: its columns, and the SQL condition (with one "?" for
// the caller's user id, repeated `rule_params` times) that picks the caller's rows.
struct TableSpec {
    std::string_view name;
    std::vector<Column> columns;
    std::string_view row_rule;
    int rule_params;
};

const TableSpec* find_table(std::string_view name);
const Column* find_column(const TableSpec& table, std::string_view name);

// The value of a stored column as JSON, by its type.
nlohmann::json column_value_json(ColumnType type, const std::optional<std::string>& text);

} // namespace lumvo::backend

/*
 * Handles row-change listeners from declaration to delivery. The join config's list is checked and
 * turned into PostgresBindings, which are echoed in the join reply once they have ids. An inserted
 * row can then be tested against each binding, and a notice built for the ids it is meant for. The
 * transfer_columns table serves both ends: it limits which columns a filter may name and supplies
 * the column list of the notice.
 */
#include "postgres_changes.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace lumvo::backend::realtime {
namespace {

using lumvo::make_error;
using json = nlohmann::ordered_json;

// The columns of `transfers` with the database types the notice announces. `id` is a uuid, so
// the client's type conversion leaves it a text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> transfer_columns{{
    {"id", "uuid"},
    {"content", "text"},
    {"receiver_device_id", "text"},
    {"sender_device_id", "text"},
    {"encryption_key", "text"},
    {"send_batch_id", "text"},
    {"file_name", "text"},
    {"file_type", "text"},
    {"storage_path", "text"},
    {"file_size", "int8"},
    {"status", "text"},
    {"created_at", "timestamptz"},
}};

// An exact, case-sensitive comparison, so a filter column with stray spaces or capitals is not
// found.
bool is_transfer_column(std::string_view name) {
    return std::any_of(transfer_columns.begin(), transfer_columns.end(),
                       [&](const auto& column) { return column.first == name; });
}

bool is_known_event(std::string_view event) {
    return event == "INSERT" || event == "UPDATE" || event == "DELETE" || event == "*";
}

// A row value as the filter compares it: texts as they are, numbers in their JSON form.
std::string value_text(const json& value) {
    // Texts are returned without JSON quotes so that they compare equal to the plain text after
    // "=eq."; dump() would add them. The number 42 becomes "42" and a null becomes "null".
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return "null";
    }
    return value.dump();
}

} // namespace

lumvo::Result<std::vector<PostgresBinding>> parse_postgres_bindings(const json& list) {
    std::vector<PostgresBinding> bindings;
    // A client that asks for no row changes leaves the list out, which arrives here as null and is
    // a valid empty result.
    if (list.is_null()) {
        return bindings;
    }
    if (!list.is_array()) {
        return make_error("postgres_changes must be a list");
    }
    // One bad entry fails the whole list, and with it the join, so a client never ends up with
    // only some of its listeners.
    for (const json& entry : list) {
        if (!entry.is_object()) {
            return make_error("postgres_changes entries must be objects");
        }
        PostgresBinding binding;
        // Returns false for a missing or non-text member and leaves `out` untouched, so each
        // caller can give its own error.
        const auto text_member = [&](const char* key, std::string& out) {
            auto it = entry.find(key);
            if (it == entry.end() || !it->is_string()) {
                return false;
            }
            out = it->get<std::string>();
            return true;
        };
        if (!text_member("event", binding.event) || !is_known_event(binding.event)) {
            return make_error("postgres_changes event must be INSERT, UPDATE, DELETE or *");
        }
        if (!text_member("schema", binding.schema) || binding.schema != "public") {
            return make_error("postgres_changes schema must be \"public\"");
        }
        if (!text_member("table", binding.table) || binding.table != "transfers") {
            return make_error("postgres_changes table must be \"transfers\"");
        }
        // A null filter means the same as none: `filter` stays unset and the column stays empty,
        // which later matches every inserted row.
        if (auto it = entry.find("filter"); it != entry.end() && !it->is_null()) {
            if (!it->is_string()) {
                return make_error("postgres_changes filter must be a string");
            }
            const std::string filter = it->get<std::string>();
            // Splits at the first marker; later ones belong to the value. "file_name=eq.a=eq.b"
            // gives the column file_name and the value "a=eq.b". The value may be empty, the
            // column may not, because it has to be a known one.
            const auto marker = filter.find("=eq.");
            if (marker == std::string::npos || !is_transfer_column(filter.substr(0, marker))) {
                return make_error("postgres_changes filter must be <column>=eq.<value>");
            }
            binding.filter = filter;
            binding.filter_column = filter.substr(0, marker);
            // Skips the four characters of "=eq.".
            binding.filter_value = filter.substr(marker + 4);
        }
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

// The bindings must already have their ids. They are listed in the order the client declared them,
// and an entry without a filter has no `filter` key.
json join_reply_bindings(const std::vector<PostgresBinding>& bindings, bool mismatch) {
    json list = json::array();
    for (const auto& binding : bindings) {
        json entry = {{"id", binding.id},
                      {"event", binding.event},
                      {"schema", binding.schema},
                      {"table", binding.table}};
        if (mismatch) {
            // Even a binding without a filter gets one here, the bare "-mismatch", so every entry
            // differs from what the client asked for.
            entry["filter"] = binding.filter.value_or("") + "-mismatch";
        } else if (binding.filter) {
            entry["filter"] = *binding.filter;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

bool binding_matches_insert(const PostgresBinding& binding, const json& row) {
    // Bindings for UPDATE or DELETE never match, as only inserts are tested here.
    if (binding.event != "INSERT" && binding.event != "*") {
        return false;
    }
    if (binding.filter_column.empty()) {
        return true;
    }
    // A row without the column does not match. One that holds null does match the filter value
    // "null", because value_text writes it that way.
    auto it = row.find(binding.filter_column);
    return it != row.end() && value_text(*it) == binding.filter_value;
}

json transfer_insert_notice(const json& row, const std::vector<std::int64_t>& ids,
                            const std::string& commit_timestamp) {
    // All the table's columns are announced in its order, whatever members the row has.
    json columns = json::array();
    for (const auto& [name, type] : transfer_columns) {
        columns.push_back({{"name", name}, {"type", type}});
    }
    // Works on a copy, so the caller's row keeps its numeric id. A row that is not an object
    // becomes an empty record.
    json record = row.is_object() ? row : json::object();
    // A numeric id such as 42 becomes the text "42", in line with the uuid type announced for that
    // column.
    if (auto it = record.find("id"); it != record.end() && it->is_number()) {
        *it = it->dump();
    }
    // One notice can serve several bindings, since `ids` is a list beside the data. An insert has
    // no earlier row, so old_record is an empty object.
    return {{"ids", ids},
            {"data",
             {{"schema", "public"},
              {"table", "transfers"},
              {"commit_timestamp", commit_timestamp},
              {"type", "INSERT"},
              {"columns", std::move(columns)},
              {"record", std::move(record)},
              {"old_record", json::object()},
              {"errors", nullptr}}}};
}

} // namespace lumvo::backend::realtime

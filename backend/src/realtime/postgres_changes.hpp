#pragma once

#include <cstdint>
#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumvo::backend::realtime {

// One row-change listener of a joined channel, as the client declared it, with the id the
// server gave it in the join reply.
struct PostgresBinding {
    std::int64_t id = 0;
    std::string event;
    std::string schema;
    std::string table;
    std::optional<std::string> filter;
    // The filter "<column>=eq.<value>" split; both empty when there is no filter.
    std::string filter_column;
    std::string filter_value;
};

// Reads the join config's `postgres_changes` list. Only the `transfers` table of schema
// "public" exists here, and only equality filters on its columns.
lumvo::Result<std::vector<PostgresBinding>>
parse_postgres_bindings(const nlohmann::ordered_json& list);

// The binding list of the join reply; with `mismatch` set the filters are altered so that a
// client must refuse them.
nlohmann::ordered_json join_reply_bindings(const std::vector<PostgresBinding>& bindings,
                                           bool mismatch);

// Whether an INSERT of `row` into `transfers` is meant for the binding.
bool binding_matches_insert(const PostgresBinding& binding, const nlohmann::ordered_json& row);

// The "postgres_changes" payload for an INSERT of `row` into `transfers`, addressed to `ids`.
// The record's values are texts where the client's type conversion must keep them texts (the
// row id above all).
nlohmann::ordered_json transfer_insert_notice(const nlohmann::ordered_json& row,
                                              const std::vector<std::int64_t>& ids,
                                              const std::string& commit_timestamp);

} // namespace lumvo::backend::realtime

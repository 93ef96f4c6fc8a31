#pragma once

#include "store/database.hpp"

#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>

namespace lumvo::backend {

// Every remaining row of `stmt`, each made into JSON by `row_json(stmt)`, as one array. A
// failed step is an error, never a shorter list: an empty or cut list would tell the
// client something false about its account.
template <typename RowJson>
lumvo::Result<nlohmann::json> collect_rows(Statement& stmt, RowJson&& row_json) {
    nlohmann::json rows = nlohmann::json::array();
    for (;;) {
        LUMVO_TRY(row, stmt.step());
        if (!row)
            return rows;
        rows.push_back(row_json(stmt));
    }
}

} // namespace lumvo::backend

#pragma once

#include <string_view>
#include <vector>

namespace lumvo::backend {

// One versioned SQL file of backend/sql, compiled in.
struct SchemaFile {
    int version;
    std::string_view sql;
};

// In version order.
const std::vector<SchemaFile>& schema_files();

} // namespace lumvo::backend

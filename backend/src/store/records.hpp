#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumvo::backend {

// One row of `transfers`, as stored.
struct TransferRecord {
    std::string id;
    std::string user_id;
    std::optional<std::string> sender_device_id;
    std::string receiver_device_id;
    std::string content;
    std::optional<std::string> encryption_key;
    std::optional<std::string> send_batch_id;
    std::optional<std::string> file_name;
    std::string file_type;
    std::optional<std::string> storage_path;
    std::optional<std::int64_t> file_size;
    std::string status;
    std::string created_at;
};

// The row as a JSON object with the table's column names (nulls included, user_id left
// out: it is the server's own bookkeeping).
nlohmann::json to_json(const TransferRecord& record);

} // namespace lumvo::backend

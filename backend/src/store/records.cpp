/*
 * Turns a stored transfer into JSON, writing absent optional columns as null instead of dropping
 * them, so the set of keys is the same for every row.
 */
#include "store/records.hpp"

namespace lumvo::backend {

namespace {
template <typename T> nlohmann::json or_null(const std::optional<T>& value) {
    // Both branches are json because the conditional needs one type. Only an absent value becomes
    // null: a file_size of 0 stays 0.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
} // namespace

// Fields are listed by hand, so a new one in TransferRecord stays out of the JSON until it is
// added here.
nlohmann::json to_json(const TransferRecord& r) {
    return nlohmann::json{{"id", r.id},
                          {"sender_device_id", or_null(r.sender_device_id)},
                          {"receiver_device_id", r.receiver_device_id},
                          {"content", r.content},
                          {"encryption_key", or_null(r.encryption_key)},
                          {"send_batch_id", or_null(r.send_batch_id)},
                          {"file_name", or_null(r.file_name)},
                          {"file_type", r.file_type},
                          {"storage_path", or_null(r.storage_path)},
                          {"file_size", or_null(r.file_size)},
                          {"status", r.status},
                          {"created_at", r.created_at}};
}

} // namespace lumvo::backend

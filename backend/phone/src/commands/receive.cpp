/*
 * Fetches the transfers addressed to this device, opens each envelope with the phone's secret key
 * and prints a record for it. Text-like kinds carry their body in the envelope; file kinds name a
 * blob that is downloaded, decrypted and written to the output folder. Names and paths taken from
 * an envelope or a row are checked or rewritten before they reach the blob store or the disk. A
 * transfer that returns an error gets an error record, and the loop goes on to the next.
 */
#include "commands/handlers.hpp"
#include "envelope.hpp"
#include "util/url.hpp"

#include <filesystem>

namespace lumvo::phone::handlers {

namespace {

namespace fs = std::filesystem;
using backend::percent_encode_component;
using lumvo::make_error;
using nlohmann::json;

// A file name safe to create inside the output folder.
std::string safe_file_name(const std::string& name) {
    // Folders are dropped first, then separators and control characters become "_": "a/b.txt"
    // gives "b.txt", while "a/.." leaves ".." and so gives "file".
    std::string out;
    for (char c : fs::path(name).filename().string()) {
        out.push_back(c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
    }
    if (out.empty() || out == "." || out == "..") {
        out = "file";
    }
    return out;
}

// The sending device's name as a receiving device reads it, "Sender device" when it has none.
std::string sender_name(Phone& phone, const json& sender_device_id) {
    const std::string fallback = "Sender device";
    if (!sender_device_id.is_string() || sender_device_id.get<std::string>().empty()) {
        return fallback;
    }
    // The name is only for display, so a failed lookup or an empty result gives the fallback and
    // does not stop the transfer.
    auto rows =
        phone.api.rest_get("devices?select=name&id=eq." +
                               percent_encode_component(sender_device_id.get<std::string>()),
                           phone.state.access_token());
    if (!rows.has_value() || !rows.value().is_array() || rows.value().empty()) {
        return fallback;
    }
    const json& name = rows.value()[0].value("name", json());
    return name.is_string() && !name.get<std::string>().empty() ? name.get<std::string>()
                                                                : fallback;
}

// Where a transfer's blob may be read from: the transfer buckets, inside this account.
Result<void> check_blob_location(const TransferPlaintext& p, const std::string& user_id) {
    if (p.bucket != "transfers" && p.bucket != "transfer-blobs") {
        return make_error("Unsupported storage bucket for this transfer.");
    }
    // Two dots are refused anywhere, even in "a..b", which is stricter than checking path segments
    // but needs no parsing.
    if (p.object_path.find("..") != std::string::npos || p.object_path.starts_with("/") ||
        p.object_path.find('\\') != std::string::npos) {
        return make_error("Invalid storage object path.");
    }
    // The slash matters: without it, user "u1" would also match "u12/file".
    if (!p.object_path.starts_with(user_id + "/")) {
        return make_error("Storage object is not in your account scope.");
    }
    return lumvo::ok();
}

// Opens one transfer row; a file is decrypted into `out`.
Result<json> open_row(Phone& phone, const json& row, const fs::path& out) {
    const std::string id =
        row.value("id", json("")).is_string() ? row["id"].get<std::string>() : "";
    const json& content = row.value("content", json());
    if (!content.is_string() || content.get<std::string>().empty()) {
        return make_error("Transfer has no content.");
    }
    LUMVO_TRY(p, open_transfer(content.get<std::string>(), phone.state.keys().secret_key));
    json record = {{"id", id},
                   {"kind", p.kind},
                   {"sender", sender_name(phone, row.value("sender_device_id", json()))},
                   {"sender_device_id", row.value("sender_device_id", json())},
                   {"send_batch_id", row.value("send_batch_id", json())},
                   {"file_size", row.value("file_size", json())}};
    // Other kinds end here with their body; nothing is downloaded or written for them.
    if (!is_file_kind(p.kind)) {
        record["body"] = p.body;
        return record;
    }
    // The location comes from the sender's envelope, so it is checked before any request is made
    // with this phone's token or storage keys.
    LUMVO_TRY_VOID(check_blob_location(p, phone.state.user_id()));
    LUMVO_TRY(key, base64_decode(p.file_key_b64));
    LUMVO_TRY(nonce, base64_decode(p.file_nonce_b64));
    LUMVO_TRY(blob, phone.api.get_object(p.bucket, p.object_path));
    LUMVO_TRY(plain, lumvo::phone::decrypt_file(Bytes(blob.begin(), blob.end()), key, nonce));
    // The id comes from the server's row: it must not steer the path either.
    const fs::path target = out / (safe_file_name(id) + "-" + safe_file_name(p.name));
    const std::string bytes(plain.begin(), plain.end());
    LUMVO_TRY_VOID(write_private_file(target, bytes));
    record["file"] = {
        {"name", p.name}, {"mime", p.mime_type}, {"path", target.string()}, {"size", bytes.size()}};
    return record;
}

} // namespace

// Prints one record a transfer sent to this phone: what it holds, or why it cannot be opened.
Result<void> receive(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_device());
    const fs::path out = args.get("out", ".");
    std::error_code error;
    // This overload reports failure without throwing, so transfers that need no folder are still
    // printed.
    fs::create_directories(out, error);
    LUMVO_TRY(rows, phone.api.rest_get("transfers?select=*&receiver_device_id=eq." +
                                           percent_encode_component(phone.state.device_id()),
                                       phone.state.access_token()));
    if (!rows.is_array()) {
        return make_error("the transfer list is not a list: " + rows.dump());
    }
    for (const json& row : rows) {
        auto record = open_row(phone, row, out);
        if (record.has_value()) {
            print(record.value());
        } else {
            // The error is part of the output: the command itself still succeeds, and a caller
            // must look at the records to notice a failed transfer.
            print({{"id", row.value("id", json())}, {"error", record.error().message}});
        }
    }
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

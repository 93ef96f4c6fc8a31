/*
 * Sends one transfer from the phone, either normally or with one deliberate defect. send() checks
 * its arguments first, then fills an Outgoing: text and links carry their content in the
 * plaintext, while a file is encrypted and uploaded and the plaintext holds only its location and
 * key. The plaintext is then sealed for a public key, wrapped in a row, posted, and summarised on
 * standard output. The SendPlan is passed along the way, and the steps read it instead of the
 * fault itself.
 */
#include "commands/handlers.hpp"
#include "commands/send_fault.hpp"
#include "envelope.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <filesystem>

namespace lumvo::phone::handlers {

namespace {

namespace fs = std::filesystem;
using backend::crypto::uuid_v4;
using lumvo::make_error;
using nlohmann::json;
using nlohmann::ordered_json;

// Where file_transfer uploads. It is separate from plan.bucket, which is only the name written
// into the plaintext, so a bad bucket name never redirects the upload.
constexpr const char* blob_bucket = "transfers";

// One transfer as it leaves the phone, before it is sealed.
struct Outgoing {
    TransferPlaintext plaintext;
    std::string file_name;
    // Stays empty for text and links; send() tests that to decide whether the printed record gets
    // a storage_path.
    std::string object_key;
    // Bytes of the trimmed body for text and links, bytes of ciphertext for files. A 1000-byte
    // file counts as 1016 because the authenticator adds 16.
    std::int64_t file_size = 0;
};

Outgoing text_transfer(const Arguments& args) {
    Outgoing out;
    // "text" wins when both options are present. The kind is also the option's name, so the next
    // line uses it to fetch the value.
    out.plaintext.kind = args.has("text") ? "text" : "link";
    out.plaintext.body = std::string(backend::trim_white_space(args.get(out.plaintext.kind)));
    out.file_size = static_cast<std::int64_t>(out.plaintext.body.size());
    return out;
}

// Encrypts the file, uploads the ciphertext (unless the plan skips it) and names it in the
// plaintext with its key and nonce.
Result<Outgoing> file_transfer(Phone& phone, const Arguments& args, const SendPlan& plan) {
    Outgoing out;
    TransferPlaintext& plaintext = out.plaintext;
    plaintext.kind = args.has("image") ? "image" : "file";
    const fs::path path = args.get(plaintext.kind);
    // The whole file is held in memory, and again as ciphertext. A file that cannot be read ends
    // the send before any upload.
    LUMVO_TRY(bytes, read_file(path));
    const EncryptedFile encrypted = lumvo::phone::encrypt_file(Bytes(bytes.begin(), bytes.end()));
    const std::string blob(encrypted.ciphertext.begin(), encrypted.ciphertext.end());
    out.file_size = static_cast<std::int64_t>(blob.size());
    // Without --name the last path component is used, so "/tmp/a/cat.png" is sent as "cat.png";
    // the folders stay on the phone.
    out.file_name = args.get("name", path.filename().string());
    const std::string owner =
        plan.blob_owner == SendPlan::BlobOwner::Stranger ? uuid_v4() : phone.state.user_id();
    // The key has the form "<owner>/<uuid>.enc". The random part keeps two sends of the same file
    // from overwriting each other, and the real file name appears only in the plaintext and the
    // row.
    out.object_key = owner + "/" + uuid_v4() + ".enc";
    plaintext.bucket = plan.bucket;
    plaintext.object_path = out.object_key;
    plaintext.name = out.file_name;
    // The default depends on the kind alone and the contents are not inspected, so a JPEG needs an
    // explicit --mime.
    plaintext.mime_type =
        args.get("mime", plaintext.kind == "image" ? "image/png" : "application/octet-stream");
    plaintext.file_key_b64 = base64_encode(encrypted.key);
    plaintext.file_nonce_b64 = base64_encode(encrypted.nonce);
    // Uploading before the row is posted means a normal row refers to an object that is already
    // stored. When the plan skips this, the plaintext and row still name the key.
    if (plan.upload == SendPlan::Upload::Done) {
        LUMVO_TRY_VOID(phone.api.put_object(blob_bucket, out.object_key, blob));
    }
    return out;
}

// The receiving device's public key, as the account's device list gives it.
Result<std::string> device_public_key(Phone& phone, const std::string& device_id) {
    LUMVO_TRY(reply, phone.api.web_get("/api/devices", phone.state.access_token()));
    // A reply without "devices" yields an empty array, so the loop is skipped and the lookup ends
    // in the "no device" error.
    for (const json& device : reply.value("devices", json::array())) {
        // An entry without an id gives null here, which never equals a string, so it is passed
        // over.
        if (device.is_object() && device.value("id", json()) == device_id) {
            const json& key = device.value("public_key", json());
            if (!key.is_string() || key.get<std::string>().empty()) {
                return make_error("device " + device_id + " has no public key");
            }
            return key.get<std::string>();
        }
    }
    return make_error("no device " + device_id + " in this account");
}

Result<std::string> sealing_key(Phone& phone, const std::string& receiver, const SendPlan& plan) {
    // The secret half of this pair is dropped at once, so the receiver's attempt to open the
    // envelope fails. The device list is not consulted on this path, so an unknown receiver id is
    // not noticed here.
    if (plan.seal_for == SendPlan::SealFor::Nobody) {
        return base64_encode(generate_key_pair().public_key);
    }
    return device_public_key(phone, receiver);
}

ordered_json transfer_row(const Phone& phone, const Outgoing& out, const std::string& receiver,
                          const std::string& envelope, const std::string& batch,
                          const SendPlan& plan) {
    ordered_json row;
    // Only the address changes for a wrong receiver: the envelope is still sealed for the device
    // given in --to.
    row["receiver_device_id"] =
        plan.addressee == SendPlan::Addressee::Sender ? phone.state.device_id() : receiver;
    row["sender_device_id"] = phone.state.device_id();
    row["transfer_type"] = out.plaintext.kind;
    row["encrypted_payload"] = envelope;
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the posted text. Text and link rows have no file_name or storage_path.
    if (is_file_kind(out.plaintext.kind)) {
        row["file_name"] = out.file_name;
        row["send_batch_id"] = batch;
        row["storage_path"] = out.object_key;
        row["file_size"] = out.file_size;
    } else {
        row["file_size"] = out.file_size;
        row["send_batch_id"] = batch;
    }
    return row;
}

// The web API refuses what the faulty rows need, so those go through the backend's test
// controls with the admin token.
Result<json> post_transfer(Phone& phone, ordered_json row, const SendPlan& plan) {
    const std::string& admin_token = phone.api.settings().admin_token;
    // The name is erased before the row is posted; if that request fails, no row is created.
    if (plan.sender_name == SendPlan::SenderName::Erased) {
        const json renamed = {{"device_id", phone.state.device_id()}, {"name", ""}};
        LUMVO_TRY_VOID(phone.api.web_post("/admin/devices/name", admin_token, renamed.dump()));
    }
    if (plan.route == SendPlan::Route::AdminEmptyContent) {
        // row is a by-value copy, so swapping the envelope for an empty content leaves the
        // caller's row as it was.
        row.erase("encrypted_payload");
        row["content"] = "";
        return phone.api.web_post("/admin/transfers", admin_token, row.dump());
    }
    return phone.api.web_post("/api/transfers", phone.state.access_token(), row.dump());
}

} // namespace

Result<void> send(Phone& phone, const Arguments& args) {
    LUMVO_TRY_VOID(phone.require_device());
    const std::string receiver = args.get("to");
    if (receiver.empty()) {
        return make_error("--to DEVICE is required");
    }
    // Without --bad the name is empty, which parses to SendFault::None and gives the default plan.
    LUMVO_TRY(fault, parse_send_fault(args.get("bad")));
    const SendPlan plan = plan_for(fault);
    // Checked before file_transfer, so a missing token stops the command before a blob is
    // uploaded.
    if (plan.needs_admin_token() && phone.api.settings().admin_token.empty()) {
        return make_error("--bad " + args.get("bad") +
                          " needs LUMVO_ADMIN_TOKEN (the backend's admin token)");
    }
    Outgoing out;
    // Text and links are tested first: --text together with --file sends the text and ignores the
    // file.
    if (args.has("text") || args.has("link")) {
        out = text_transfer(args);
    } else if (args.has("image") || args.has("file")) {
        LUMVO_TRY(file, file_transfer(phone, args, plan));
        out = std::move(file);
    } else {
        return make_error("one of --text, --link, --image or --file is required");
    }
    LUMVO_TRY(receiver_key, sealing_key(phone, receiver, plan));
    LUMVO_TRY(envelope, seal_transfer(out.plaintext, receiver_key, phone.state.keys()));
    // Passing the same --batch to several sends groups them; otherwise each send gets a batch of
    // its own.
    const std::string batch = args.get("batch", uuid_v4());
    const ordered_json row = transfer_row(phone, out, receiver, envelope, batch, plan);
    LUMVO_TRY(reply, post_transfer(phone, row, plan));
    // The receiver is read back from the row, not from --to, so the record shows the device
    // actually addressed, also under wrong-receiver.
    json record = {{"kind", out.plaintext.kind},
                   {"receiver_device_id", row["receiver_device_id"]},
                   {"send_batch_id", batch},
                   {"file_size", out.file_size},
                   {"reply", reply}};
    if (!out.object_key.empty()) {
        record["storage_path"] = out.object_key;
    }
    print(record);
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

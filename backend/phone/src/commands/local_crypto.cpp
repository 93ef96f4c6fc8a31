/*
 * Seals and opens transfer envelopes and encrypts and decrypts files with what is on this phone,
 * calling no service. seal and open use the phone's kept keys, while the file commands ignore the
 * phone and work with a key and nonce that travel through the output and the arguments. File
 * contents pass as strings on disk reads and writes and as Bytes through the cryptography, with
 * as_text and as_bytes copying between them.
 */
#include "commands/handlers.hpp"
#include "envelope.hpp"

#include <iostream>

namespace lumvo::phone::handlers {

namespace {

using lumvo::make_error;
using nlohmann::json;

std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes as_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A full record as JSON, taken as given so that any shape (also a wrong one) can be sealed.
Result<TransferPlaintext> plaintext_from_json(const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // ends in the same error as an array or a number.
    const json record = json::parse(text, nullptr, false);
    if (!record.is_object()) {
        return make_error("--plaintext must be a JSON object");
    }
    TransferPlaintext plaintext;
    // A missing field becomes an empty string and is sealed that way.
    plaintext.kind = record.value("kind", "");
    plaintext.body = record.value("body", "");
    plaintext.bucket = record.value("bucket", "");
    plaintext.object_path = record.value("objectPath", "");
    plaintext.name = record.value("name", "");
    plaintext.mime_type = record.value("mimeType", "");
    plaintext.file_key_b64 = record.value("fileKeyB64", "");
    plaintext.file_nonce_b64 = record.value("fileNonceB64", "");
    return plaintext;
}

} // namespace

Result<void> seal(Phone& phone, const Arguments& args) {
    TransferPlaintext plaintext;
    if (args.has("plaintext")) {
        LUMVO_TRY(parsed, plaintext_from_json(args.get("plaintext")));
        plaintext = std::move(parsed);
    } else if (args.has("text") || args.has("link")) {
        // The kind is also the option's name: "--link x" gives kind "link" and body "x". When both
        // options are present, --text wins.
        plaintext.kind = args.has("text") ? "text" : "link";
        plaintext.body = args.get(plaintext.kind);
    } else {
        return make_error("one of --text, --link or --plaintext is required");
    }
    LUMVO_TRY(envelope, seal_transfer(plaintext, args.get("to-key"), phone.state.keys()));
    print({{"envelope", envelope}, {"plaintext", plaintext_json(plaintext)}});
    return lumvo::ok();
}

Result<void> open(Phone& phone, const Arguments& args) {
    std::string envelope = args.get("envelope");
    // The file takes precedence over --envelope when both are given.
    if (args.has("envelope-file")) {
        LUMVO_TRY(text, read_file(args.get("envelope-file")));
        envelope = std::move(text);
    }
    LUMVO_TRY(plaintext, open_transfer(envelope, phone.state.keys().secret_key));
    std::cout << plaintext_json(plaintext) << std::endl;
    return lumvo::ok();
}

Result<void> encrypt_file(Phone&, const Arguments& args) {
    LUMVO_TRY(bytes, read_file(args.get("in")));
    // The full name is needed: inside this namespace a plain encrypt_file would find the handler
    // itself.
    const EncryptedFile encrypted = lumvo::phone::encrypt_file(as_bytes(bytes));
    LUMVO_TRY_VOID(write_private_file(args.get("out"), as_text(encrypted.ciphertext)));
    // The key and nonce appear only in this output, not in the file; decrypt-file needs both to
    // read the ciphertext again.
    print({{"fileKeyB64", base64_encode(encrypted.key)},
           {"fileNonceB64", base64_encode(encrypted.nonce)},
           {"size", encrypted.ciphertext.size()}});
    return lumvo::ok();
}

Result<void> decrypt_file(Phone&, const Arguments& args) {
    LUMVO_TRY(bytes, read_file(args.get("in")));
    auto key = base64_decode(args.get("key"));
    auto nonce = base64_decode(args.get("nonce"));
    if (!key.has_value() || !nonce.has_value()) {
        return make_error("--key and --nonce must be base64");
    }
    // Decryption comes before writing, so a wrong key or damaged input leaves no output file
    // behind.
    LUMVO_TRY(plain, lumvo::phone::decrypt_file(as_bytes(bytes), key.value(), nonce.value()));
    LUMVO_TRY_VOID(write_private_file(args.get("out"), as_text(plain)));
    print({{"size", plain.size()}});
    return lumvo::ok();
}

} // namespace lumvo::phone::handlers

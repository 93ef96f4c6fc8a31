/*
 * Builds and opens the encrypted forms of a transfer with libsodium. seal_transfer serialises a
 * plaintext and boxes it for one receiver, and open_transfer reverses this, checking the envelope,
 * the lengths, the authenticator and finally the shape of the decrypted JSON. Files are encrypted
 * separately by encrypt_file under a one-time key, which travels inside the sealed plaintext.
 * libsodium takes raw pointers and assumes fixed sizes, so lengths from outside are checked before
 * each call. sodium_init must have run first.
 */
#include "envelope.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace lumvo::phone {
namespace {

using lumvo::make_error;
using nlohmann::json;
using nlohmann::ordered_json;

Bytes random_bytes(std::size_t size) {
    Bytes bytes(size);
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

// Accepts decrypted JSON only if it has the fields its kind requires. Unknown extra fields are
// ignored, and each failure gives the same error code.
lumvo::Result<TransferPlaintext> validate_plaintext(const json& value) {
    const auto invalid = [] { return make_error("transfer_plaintext_invalid_shape"); };
    if (!value.is_object()) {
        return invalid();
    }
    // Returns false for a missing key or a value that is not a string, leaving the output
    // untouched, so the checks below can be chained.
    const auto text = [&](const char* key, std::string& out) {
        auto it = value.find(key);
        if (it == value.end() || !it->is_string()) {
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    TransferPlaintext plaintext;
    if (!text("kind", plaintext.kind)) {
        return invalid();
    }
    // The body must be present but may be empty.
    if (plaintext.kind == "text" || plaintext.kind == "link") {
        if (!text("body", plaintext.body)) {
            return invalid();
        }
        return plaintext;
    }
    if (!is_file_kind(plaintext.kind)) {
        return invalid();
    }
    // Bucket and path must also be non-empty, since they locate the blob. The key and nonce are
    // only checked to be strings here; decrypt_file checks their decoded lengths.
    if (!text("bucket", plaintext.bucket) || !text("objectPath", plaintext.object_path) ||
        !text("name", plaintext.name) || !text("mimeType", plaintext.mime_type) ||
        !text("fileKeyB64", plaintext.file_key_b64) ||
        !text("fileNonceB64", plaintext.file_nonce_b64) || plaintext.bucket.empty() ||
        plaintext.object_path.empty()) {
        return invalid();
    }
    return plaintext;
}

lumvo::Result<Bytes> decode_public_key(std::string_view text) {
    LUMVO_TRY(bytes, base64_decode(text));
    // The box functions read exactly 32 bytes through a bare pointer, so a shorter buffer would be
    // read past its end.
    if (bytes.size() != key_bytes) {
        return make_error("invalid_transfer_public_key_length");
    }
    return bytes;
}

} // namespace

KeyPair generate_key_pair() {
    KeyPair pair{Bytes(crypto_box_PUBLICKEYBYTES), Bytes(crypto_box_SECRETKEYBYTES)};
    crypto_box_keypair(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

// The public key is computed from the secret one, so storing the secret key alone is enough to
// restore the pair. The length check must come first because libsodium reads a fixed 32 bytes.
lumvo::Result<KeyPair> key_pair_from_secret(const Bytes& secret_key) {
    if (secret_key.size() != crypto_box_SECRETKEYBYTES) {
        return make_error("invalid_transfer_secret_key_length");
    }
    KeyPair pair{Bytes(crypto_box_PUBLICKEYBYTES), secret_key};
    crypto_scalarmult_base(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

bool is_file_kind(std::string_view kind) {
    return kind == "image" || kind == "file";
}

std::string plaintext_json(const TransferPlaintext& plaintext) {
    ordered_json record;
    record["kind"] = plaintext.kind;
    if (is_file_kind(plaintext.kind)) {
        record["bucket"] = plaintext.bucket;
        record["objectPath"] = plaintext.object_path;
        record["name"] = plaintext.name;
        record["mimeType"] = plaintext.mime_type;
        record["fileKeyB64"] = plaintext.file_key_b64;
        record["fileNonceB64"] = plaintext.file_nonce_b64;
    } else {
        record["body"] = plaintext.body;
    }
    // The arguments mean no indentation and non-ASCII text left as UTF-8. With "replace", invalid
    // UTF-8, which a file name can contain, becomes U+FFFD; the default handler would throw.
    return record.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

lumvo::Result<std::string> seal_transfer(const TransferPlaintext& plaintext,
                                         std::string_view receiver_public_key_b64,
                                         const KeyPair& sender) {
    // Any key that cannot be used is the same failure to the caller.
    auto receiver = decode_public_key(receiver_public_key_b64);
    if (!receiver.has_value()) {
        return make_error("receiver_public_key_not_capable_of_e2e");
    }
    const std::string message = plaintext_json(plaintext);
    // A nonce must not repeat for the same two keys. At 24 random bytes a repeat is not a
    // practical concern, so no counter has to be stored.
    const Bytes nonce = random_bytes(crypto_box_NONCEBYTES);
    // The box is longer than the message by its 16-byte authenticator: a 100-byte message needs
    // 116 bytes.
    Bytes boxed(message.size() + crypto_box_MACBYTES);
    // A key of the right length can still be one libsodium refuses to compute a shared key with;
    // that is reported like a malformed key.
    if (crypto_box_easy(boxed.data(), reinterpret_cast<const unsigned char*>(message.data()),
                        message.size(), nonce.data(), receiver.value().data(),
                        sender.secret_key.data()) != 0) {
        return make_error("receiver_public_key_not_capable_of_e2e");
    }
    ordered_json envelope;
    envelope["v"] = 1;
    envelope["alg"] = "nacl-box";
    envelope["nonce"] = base64_encode(nonce);
    envelope["ciphertext"] = base64_encode(boxed);
    // Opening a box takes the sender's public key as well as the receiver's secret key, so it
    // travels with the envelope.
    envelope["senderPublicKey"] = base64_encode(sender.public_key);
    return envelope.dump();
}

lumvo::Result<TransferPlaintext> open_transfer(std::string_view envelope_text,
                                               const Bytes& secret_key) {
    // With exceptions turned off, bad input yields a discarded value that the next line tests.
    const json envelope = json::parse(envelope_text, nullptr, false);
    if (envelope.is_discarded()) {
        return make_error("transfer_payload_not_json");
    }
    // The version is compared as a number, so 1 and 1.0 both pass and the string "1" does not.
    // contains() has to come first, because operator[] on a const object requires the key to
    // exist.
    if (!envelope.is_object() || !envelope.contains("v") || !envelope["v"].is_number() ||
        envelope["v"].get<double>() != 1.0 || envelope.value("alg", json()) != "nacl-box") {
        return make_error("transfer_payload_unsupported_version");
    }
    for (const char* key : {"nonce", "ciphertext", "senderPublicKey"}) {
        if (!envelope.contains(key) || !envelope[key].is_string()) {
            return make_error("transfer_payload_invalid_envelope");
        }
    }
    LUMVO_TRY(nonce, base64_decode(envelope["nonce"].get<std::string>()));
    LUMVO_TRY(cipher, base64_decode(envelope["ciphertext"].get<std::string>()));
    LUMVO_TRY(sender, decode_public_key(envelope["senderPublicKey"].get<std::string>()));
    if (nonce.size() != crypto_box_NONCEBYTES) {
        return make_error("invalid_transfer_nonce_length");
    }
    // A ciphertext shorter than the authenticator would make the unsigned subtraction below wrap
    // round to a huge size. Exactly 16 bytes is allowed and gives an empty message.
    if (cipher.size() < crypto_box_MACBYTES || secret_key.size() != crypto_box_SECRETKEYBYTES) {
        return make_error("transfer_decrypt_failed");
    }
    std::string message(cipher.size() - crypto_box_MACBYTES, '\0');
    // Fails when the authenticator does not match, whether the envelope was sealed for another key
    // or changed on the way; the two cases cannot be told apart.
    if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(message.data()), cipher.data(),
                             cipher.size(), nonce.data(), sender.data(), secret_key.data()) != 0) {
        return make_error("transfer_decrypt_failed");
    }
    if (message.starts_with("\xEF\xBB\xBF")) {
        message.erase(0, 3);
    }
    const json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded()) {
        return make_error("transfer_plaintext_not_json");
    }
    return validate_plaintext(parsed);
}

EncryptedFile encrypt_file(const Bytes& plain) {
    // The initialisers follow the member order ciphertext, key, nonce. All three are Bytes, so a
    // swap would still compile. Each file gets its own random key, and an empty file still
    // produces 16 bytes of ciphertext.
    EncryptedFile file{Bytes(plain.size() + crypto_secretbox_MACBYTES),
                       random_bytes(crypto_secretbox_KEYBYTES),
                       random_bytes(crypto_secretbox_NONCEBYTES)};
    crypto_secretbox_easy(file.ciphertext.data(), plain.data(), plain.size(), file.nonce.data(),
                          file.key.data());
    return file;
}

lumvo::Result<Bytes> decrypt_file(const Bytes& ciphertext, const Bytes& key, const Bytes& nonce) {
    if (key.size() != crypto_secretbox_KEYBYTES) {
        return make_error("invalid_file_key_length");
    }
    if (nonce.size() != crypto_secretbox_NONCEBYTES) {
        return make_error("invalid_file_nonce_length");
    }
    // Same guard as in open_transfer: it keeps the size computed below from wrapping.
    if (ciphertext.size() < crypto_secretbox_MACBYTES) {
        return make_error("file_decrypt_failed");
    }
    Bytes plain(ciphertext.size() - crypto_secretbox_MACBYTES);
    // The authenticator is verified as part of this call, so altered data ends in an error and no
    // partial plaintext is returned.
    if (crypto_secretbox_open_easy(plain.data(), ciphertext.data(), ciphertext.size(), nonce.data(),
                                   key.data()) != 0) {
        return make_error("file_decrypt_failed");
    }
    return plain;
}

} // namespace lumvo::phone

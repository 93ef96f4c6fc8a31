#pragma once

#include "base64.hpp"

#include <lumvo_server/result.hpp>
#include <string>
#include <string_view>

namespace lumvo::phone {

inline constexpr std::size_t key_bytes = 32;

// An X25519 box key pair.
struct KeyPair {
    Bytes public_key;
    Bytes secret_key;
};

KeyPair generate_key_pair();
lumvo::Result<KeyPair> key_pair_from_secret(const Bytes& secret_key);

// The sealed record of one transfer. "text" and "link" use `body`; "image" and "file" the
// blob fields.
struct TransferPlaintext {
    std::string kind;
    std::string body;
    std::string bucket;
    std::string object_path;
    std::string name;
    std::string mime_type;
    std::string file_key_b64;
    std::string file_nonce_b64;
};

bool is_file_kind(std::string_view kind);

// Compact JSON with the keys in the order every device writes them.
std::string plaintext_json(const TransferPlaintext& plaintext);

// The envelope text {v, alg, nonce, ciphertext, senderPublicKey} for one receiver.
lumvo::Result<std::string> seal_transfer(const TransferPlaintext& plaintext,
                                         std::string_view receiver_public_key_b64,
                                         const KeyPair& sender);
// Opens an envelope with this device's secret key; failures carry the shared error codes
// (for example "transfer_decrypt_failed").
lumvo::Result<TransferPlaintext> open_transfer(std::string_view envelope, const Bytes& secret_key);

struct EncryptedFile {
    Bytes ciphertext; // 16-byte authenticator, then the encrypted bytes
    Bytes key;
    Bytes nonce;
};

EncryptedFile encrypt_file(const Bytes& plain);
lumvo::Result<Bytes> decrypt_file(const Bytes& ciphertext, const Bytes& key, const Bytes& nonce);

} // namespace lumvo::phone

/*
 * Serves single objects over the S3 protocol: PUT stores, GET reads and DELETE removes.
 * check_s3_request does the shared work, verifying the signature first and then splitting the path
 * into bucket and key. refuse_s3_header runs that check on the header alone, and handle_s3 runs it
 * again before it acts on the BlobStore. For a PUT the body must already lie in the file at
 * upload_path, which is hashed and then renamed into place. Refusals go out as S3 error XML
 * through s3_error_reply.
 */
#include "s3/s3_service.hpp"

#include "hub.hpp"
#include "s3/blob_store.hpp"
#include "s3/sigv4.hpp"
#include "util/crypto.hpp"
#include "util/markup.hpp"
#include "util/url.hpp"

#include <fstream>
#include <sodium.h>
#include <variant>

namespace lumvo::backend {

namespace {

// Used by s3_error_reply when its caller passes an empty code, as the two internal errors of PUT
// do.
std::string_view default_code(http::status status) {
    switch (status) {
    case http::status::not_found:
        return "NoSuchKey";
    case http::status::payload_too_large:
        return "EntityTooLarge";
    case http::status::request_header_fields_too_large:
        return "RequestHeaderSectionTooLarge";
    case http::status::forbidden:
        return "AccessDenied";
    case http::status::method_not_allowed:
        return "MethodNotAllowed";
    case http::status::internal_server_error:
        return "InternalError";
    default:
        return "InvalidRequest";
    }
}

// Hashes the file in pieces of 64 KiB, so its size does not matter for memory. nullopt means the
// file could not be opened; handle_s3 then finds it unequal to the signed hash and refuses the
// upload.
std::optional<std::string> file_sha256_hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short and sets the stream's fail state, which ends the loop;
        // gcount() still gives the bytes it got. A file of 100000 bytes is hashed as 65536 and
        // then 34464.
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    crypto::Digest digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return crypto::to_hex(digest);
}

} // namespace

// The character after the prefix must be "/", or a longer name that merely starts with the prefix
// would match too.
bool is_s3_path(std::string_view path) {
    return path == s3_prefix || (path.substr(0, s3_prefix.size()) == s3_prefix &&
                                 path.size() > s3_prefix.size() && path[s3_prefix.size()] == '/');
}

StringResponse s3_error_reply(http::status status, const Request& request, std::string_view message,
                              std::string_view code) {
    const auto target = split_target(std::string_view(request.target()));
    // Message and path are escaped because the path comes from the client and could otherwise
    // break the XML.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" +
                       escape_markup(code.empty() ? default_code(status) : code) +
                       "</Code><Message>" + escape_markup(message) + "</Message><Resource>" +
                       escape_markup(target.path) + "</Resource><RequestId>" +
                       crypto::random_hex(8) + "</RequestId></Error>";
    StringResponse response{status, request.version()};
    response.set(http::field::content_type, "application/xml");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

namespace {

struct S3Object {
    std::string bucket;
    std::string key;
    std::string payload_hash;
};

// Gives the bucket, the decoded key and the signed payload hash, or a ready refusal. The path must
// have passed is_s3_path, since substr below throws on one shorter than the prefix.
std::variant<S3Object, StringResponse> check_s3_request(Hub& hub, const Request& request) {
    const auto target = split_target(std::string_view(request.target()));

    sigv4::RequestView view{request.method_string(), request.target(), {}};
    for (const auto& field : request)
        view.headers.emplace_back(field.name_string(), field.value());
    const auto& config = hub.config();
    // Comes before the path is looked at, so a request with a bad signature gets the same refusal
    // whether or not its bucket exists.
    auto outcome =
        sigv4::verify(view, {config.s3_access_key, config.s3_secret_key, config.s3_region, "s3"},
                      std::chrono::system_clock::now());
    if (auto* refused = std::get_if<sigv4::Refused>(&outcome))
        return s3_error_reply(static_cast<http::status>(refused->status), request, refused->message,
                              refused->code);

    // /storage/v1/s3/<bucket>/<key...>
    std::string_view rest = std::string_view(target.path).substr(s3_prefix.size());
    if (!rest.empty())
        rest.remove_prefix(1);
    // The first slash ends the bucket and later ones belong to the key: "transfers/a/b.bin" gives
    // "transfers" and "a/b.bin". A bucket without a key, as in a listing request, is refused.
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size())
        return s3_error_reply(http::status::bad_request, request,
                              "Only requests for a single object are supported.", "InvalidRequest");
    std::string bucket(rest.substr(0, slash));
    if (!BlobStore::is_known_bucket(bucket))
        return s3_error_reply(http::status::not_found, request,
                              "The specified bucket does not exist.", "NoSuchBucket");
    // Decoding has to come before the key check, because "%2E%2E" turns into ".." only here.
    auto key = percent_decode(rest.substr(slash + 1), true);
    if (!key || !BlobStore::is_acceptable_key(*key))
        return s3_error_reply(http::status::bad_request, request, "The object key is not allowed.",
                              "InvalidArgument");
    return S3Object{std::move(bucket), std::move(*key),
                    std::move(std::get<sigv4::Accepted>(outcome).payload_hash)};
}

} // namespace

// nullopt means that signature, bucket and key passed. The method and the payload are not looked
// at here; handle_s3 deals with those.
std::optional<StringResponse> refuse_s3_header(Hub& hub, const Request& request) {
    auto checked = check_s3_request(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&checked))
        return std::move(*refusal);
    return std::nullopt;
}

Reply handle_s3(Hub& hub, IncomingRequest& incoming) {
    const Request& request = incoming.request;
    auto checked = check_s3_request(hub, request);
    if (auto* refusal = std::get_if<StringResponse>(&checked))
        return {std::move(*refusal)};
    const auto& [bucket, key_text, payload_hash] = std::get<S3Object>(checked);
    const std::string* key = &key_text;

    BlobStore store(hub.blob_dir());
    switch (request.method()) {
    case http::verb::put: {
        if (!incoming.upload_path)
            return {s3_error_reply(http::status::internal_server_error, request,
                                   "The upload was not received.")};
        // Compared before the commit, so a body that differs from its signed hash does not replace
        // a stored object. A client that signed with UNSIGNED-PAYLOAD has promised no hash, and
        // its body is not read here.
        if (payload_hash != "UNSIGNED-PAYLOAD" &&
            file_sha256_hex(*incoming.upload_path) != payload_hash)
            return {s3_error_reply(http::status::bad_request, request,
                                   "The provided 'x-amz-content-sha256' header does not match "
                                   "what was computed.",
                                   "XAmzContentSHA256Mismatch")};
        auto committed = store.commit(*incoming.upload_path, bucket, *key);
        if (!committed.has_value())
            return {s3_error_reply(http::status::internal_server_error, request,
                                   "The object could not be stored.")};
        StringResponse response{http::status::ok, request.version()};
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        return {std::move(response)};
    }
    case http::verb::get: {
        FileResponse response{http::status::ok, request.version()};
        beast::error_code ec;
        response.body().open(store.object_path(bucket, *key).c_str(), beast::file_mode::scan, ec);
        // A failure to open the file is answered as a missing key, whatever its cause.
        if (ec)
            return {s3_error_reply(http::status::not_found, request,
                                   "The specified key does not exist.", "NoSuchKey")};
        response.set(http::field::content_type, "application/octet-stream");
        response.keep_alive(request.keep_alive());
        // Takes the Content-Length from the size of the opened file, so the open has to come
        // first.
        response.prepare_payload();
        return {std::move(response)};
    }
    case http::verb::delete_: {
        // Deleting the same key a second time gives 404.
        if (!store.remove(bucket, *key))
            return {s3_error_reply(http::status::not_found, request,
                                   "The specified key does not exist.", "NoSuchKey")};
        StringResponse response{http::status::no_content, request.version()};
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        return {std::move(response)};
    }
    // HEAD ends up here too, as it is a verb of its own and not a form of GET.
    default:
        return {s3_error_reply(http::status::method_not_allowed, request,
                               "The specified method is not allowed against this resource.",
                               "MethodNotAllowed")};
    }
}

} // namespace lumvo::backend

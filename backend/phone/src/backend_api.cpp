/*
 * Sends a phone's requests through one HttpClient and turns each answer into JSON, raw bytes or an
 * error. Auth and REST calls go to backend_url with the anon key as apikey, web API calls go to
 * web_origin with a bearer token, and blob calls go to the bucket endpoint with signed S3 headers.
 * The responses pass through expect_ok, directly or by way of expect_json, so a status outside 2xx
 * becomes an error before its body is used as data. No session is kept here: callers hand over the
 * access token with each call that needs one.
 */
#include "backend_api.hpp"

#include "util/aws_signature.hpp"

#include <chrono>

namespace lumvo::phone {
using nlohmann::json;

// The client reads the CA file from m_settings, not from the moved-from parameter, so m_settings
// must stay declared before m_http in the class.
BackendApi::BackendApi(Settings settings)
    : m_settings(std::move(settings)), m_http(m_settings.ca_file) {}

namespace {

// A response with a 2xx status; any other fails as `failure` followed by what it said.
lumvo::Result<HttpResponse> expect_ok(lumvo::Result<HttpResponse> response,
                                      std::string_view failure = "") {
    LUMVO_TRY(answered, std::move(response));
    if (!answered.ok()) {
        return lumvo::make_error(std::string(failure) + answered.describe());
    }
    return answered;
}

// The status is checked before parsing, so a failed request is reported by its own description and
// not as a JSON error.
lumvo::Result<json> expect_json(lumvo::Result<HttpResponse> response) {
    LUMVO_TRY(answered, expect_ok(std::move(response)));
    return answered.json();
}

} // namespace

lumvo::Result<json> BackendApi::sign_up(const std::string& email, const std::string& password) {
    return post_credentials("/auth/v1/signup", email, password);
}

lumvo::Result<json> BackendApi::sign_in(const std::string& email, const std::string& password) {
    return post_credentials("/auth/v1/token?grant_type=password", email, password);
}

// Only the apikey header goes along, since no session token exists yet; dump() escapes quotes and
// backslashes in the password.
lumvo::Result<json> BackendApi::post_credentials(const std::string& auth_path,
                                                 const std::string& email,
                                                 const std::string& password) {
    return expect_json(
        m_http.send("POST", m_settings.backend_url + auth_path,
                    {"apikey: " + m_settings.anon_key, "Content-Type: application/json"},
                    json{{"email", email}, {"password", password}}.dump()));
}

lumvo::Result<json> BackendApi::web_get(const std::string& path, const std::string& token) {
    return expect_json(
        m_http.send("GET", m_settings.web_origin + path, {"Authorization: Bearer " + token}));
}

lumvo::Result<json> BackendApi::web_post(const std::string& path, const std::string& token,
                                         const std::string& json_body) {
    std::vector<std::string> headers{"Content-Type: application/json"};
    // An empty token leaves the header out altogether instead of sending a bare "Bearer ".
    if (!token.empty()) {
        headers.push_back("Authorization: Bearer " + token);
    }
    return expect_json(m_http.send("POST", m_settings.web_origin + path, headers, json_body));
}

// The path and query are appended as given, so callers must percent-encode the values they put in
// them.
lumvo::Result<json> BackendApi::rest_get(const std::string& path_and_query,
                                         const std::string& token) {
    return expect_json(
        m_http.send("GET", m_settings.backend_url + "/rest/v1/" + path_and_query,
                    {"apikey: " + m_settings.anon_key, "Authorization: Bearer " + token}));
}

lumvo::Result<void> BackendApi::rest_patch(const std::string& path_and_query,
                                           const std::string& token, const json& changes) {
    LUMVO_TRY_VOID(
        expect_ok(m_http.send("PATCH", m_settings.backend_url + "/rest/v1/" + path_and_query,
                              {"apikey: " + m_settings.anon_key, "Authorization: Bearer " + token,
                               "Content-Type: application/json"},
                              changes.dump())));
    return lumvo::ok();
}

lumvo::Result<HttpResponse> BackendApi::s3_request(const std::string& method,
                                                   const std::string& bucket,
                                                   const std::string& key,
                                                   const std::string& body) {
    const UrlParts endpoint = split_url(m_settings.bucket_endpoint);
    // The key is encoded once and the same path is signed and sent; the S3 signature covers it, so
    // any difference would make the service refuse the request.
    const std::string path =
        endpoint.path + "/" + bucket + "/" + backend::aws::uri_encode_path(key);
    // The default HTTPS port is left out: port 443 gives "host", port 9000 gives "host:9000". The
    // host is signed too and must match what is sent.
    const std::string host =
        endpoint.port == "443" ? endpoint.host : endpoint.host + ":" + endpoint.port;
    auto headers =
        sign_s3_request(method, host, path, m_settings.s3, std::chrono::system_clock::now());
    // Added after signing, so this header is not part of the signature.
    if (method == "PUT") {
        headers.push_back("Content-Type: application/octet-stream");
    }
    return m_http.send(method, "https://" + host + path, headers, body);
}

lumvo::Result<void> BackendApi::put_object(const std::string& bucket, const std::string& key,
                                           const std::string& bytes) {
    LUMVO_TRY_VOID(expect_ok(s3_request("PUT", bucket, key, bytes), "upload failed: "));
    return lumvo::ok();
}

lumvo::Result<std::string> BackendApi::get_object(const std::string& bucket,
                                                  const std::string& key) {
    LUMVO_TRY(answered, expect_ok(s3_request("GET", bucket, key, ""), "download failed: "));
    return std::move(answered.body);
}

} // namespace lumvo::phone

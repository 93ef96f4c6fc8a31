#include "backend_api.hpp"

#include "util/aws_signature.hpp"

#include <chrono>

namespace lumvo::phone {
using nlohmann::json;

BackendApi::BackendApi(Settings settings)
    : m_settings(std::move(settings)), m_http(m_settings.ca_file) {}

lumvo::Result<json> BackendApi::expect_json(lumvo::Result<HttpResponse> response) {
    if (!response.has_value()) {
        return response.error();
    }
    if (!response.value().ok()) {
        return lumvo::make_error(response.value().describe());
    }
    return response.value().json();
}

lumvo::Result<json> BackendApi::sign_up(const std::string& email, const std::string& password) {
    return expect_json(
        m_http.send("POST", m_settings.backend_url + "/auth/v1/signup",
                    {"apikey: " + m_settings.anon_key, "Content-Type: application/json"},
                    json{{"email", email}, {"password", password}}.dump()));
}

lumvo::Result<json> BackendApi::sign_in(const std::string& email, const std::string& password) {
    return expect_json(
        m_http.send("POST", m_settings.backend_url + "/auth/v1/token?grant_type=password",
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
    if (!token.empty()) {
        headers.push_back("Authorization: Bearer " + token);
    }
    return expect_json(m_http.send("POST", m_settings.web_origin + path, headers, json_body));
}

lumvo::Result<json> BackendApi::rest_get(const std::string& path_and_query,
                                         const std::string& token) {
    return expect_json(
        m_http.send("GET", m_settings.backend_url + "/rest/v1/" + path_and_query,
                    {"apikey: " + m_settings.anon_key, "Authorization: Bearer " + token}));
}

lumvo::Result<void> BackendApi::rest_patch(const std::string& path_and_query,
                                           const std::string& token, const json& changes) {
    auto response = m_http.send("PATCH", m_settings.backend_url + "/rest/v1/" + path_and_query,
                                {"apikey: " + m_settings.anon_key, "Authorization: Bearer " + token,
                                 "Content-Type: application/json"},
                                changes.dump());
    if (!response.has_value()) {
        return response.error();
    }
    if (!response.value().ok()) {
        return lumvo::make_error(response.value().describe());
    }
    return lumvo::ok();
}

lumvo::Result<HttpResponse> BackendApi::s3_request(const std::string& method,
                                                   const std::string& bucket,
                                                   const std::string& key,
                                                   const std::string& body) {
    const UrlParts endpoint = split_url(m_settings.bucket_endpoint);
    const std::string path =
        endpoint.path + "/" + bucket + "/" + backend::aws::uri_encode_path(key);
    const std::string host =
        endpoint.port == "443" ? endpoint.host : endpoint.host + ":" + endpoint.port;
    auto headers =
        sign_s3_request(method, host, path, m_settings.s3, std::chrono::system_clock::now());
    if (method == "PUT") {
        headers.push_back("Content-Type: application/octet-stream");
    }
    return m_http.send(method, "https://" + host + path, headers, body);
}

lumvo::Result<void> BackendApi::put_object(const std::string& bucket, const std::string& key,
                                           const std::string& bytes) {
    auto response = s3_request("PUT", bucket, key, bytes);
    if (!response.has_value()) {
        return response.error();
    }
    if (!response.value().ok()) {
        return lumvo::make_error("upload failed: " + response.value().describe());
    }
    return lumvo::ok();
}

lumvo::Result<std::string> BackendApi::get_object(const std::string& bucket,
                                                  const std::string& key) {
    auto response = s3_request("GET", bucket, key, "");
    if (!response.has_value()) {
        return response.error();
    }
    if (!response.value().ok()) {
        return lumvo::make_error("download failed: " + response.value().describe());
    }
    return std::move(response.value().body);
}

} // namespace lumvo::phone

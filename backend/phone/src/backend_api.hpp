#pragma once

#include "http_client.hpp"
#include "settings.hpp"

#include <lumvo_server/result.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace lumvo::phone {

// The services a phone talks to, each through the interface a real phone would use: the auth
// service, the REST tables, the web API and the S3 blob store.
class BackendApi {
  public:
    BackendApi(Settings settings);

    const Settings& settings() const { return m_settings; }

    // Auth service: a session {access_token, refresh_token, user {id, email}, ...}.
    lumvo::Result<nlohmann::json> sign_up(const std::string& email, const std::string& password);
    lumvo::Result<nlohmann::json> sign_in(const std::string& email, const std::string& password);

    // Web API, with the session's access token.
    lumvo::Result<nlohmann::json> web_get(const std::string& path, const std::string& token);
    lumvo::Result<nlohmann::json> web_post(const std::string& path, const std::string& token,
                                           const std::string& json_body);

    // REST tables: GET returns the rows; PATCH returns nothing.
    lumvo::Result<nlohmann::json> rest_get(const std::string& path_and_query,
                                           const std::string& token);
    lumvo::Result<void> rest_patch(const std::string& path_and_query, const std::string& token,
                                   const nlohmann::json& changes);

    // Blob store.
    lumvo::Result<void> put_object(const std::string& bucket, const std::string& key,
                                   const std::string& bytes);
    lumvo::Result<std::string> get_object(const std::string& bucket, const std::string& key);

  private:
    // The auth service's email and password routes.
    lumvo::Result<nlohmann::json> post_credentials(const std::string& auth_path,
                                                   const std::string& email,
                                                   const std::string& password);
    lumvo::Result<HttpResponse> s3_request(const std::string& method, const std::string& bucket,
                                           const std::string& key, const std::string& body);

    Settings m_settings;
    HttpClient m_http;
};

} // namespace lumvo::phone

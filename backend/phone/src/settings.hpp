#pragma once

#include "sigv4.hpp"

#include <string>

namespace lumvo::phone {

// Where the phone finds the services: the same build-time settings the desktop uses, taken
// from the environment when set there, else the local backend's defaults.
struct Settings {
    std::string backend_url;     // SUPABASE_URL
    std::string anon_key;        // SUPABASE_ANON_KEY
    std::string web_origin;      // LUMVO_WEB_ORIGIN
    std::string bucket_endpoint; // BUCKET_ENDPOINT
    S3Credentials s3;            // BUCKET_REGION, BUCKET_ACCESS_KEY, BUCKET_SECRET_KEY
    std::string ca_file;         // LUMVO_CA_FILE
    std::string admin_token;     // LUMVO_ADMIN_TOKEN: only for the --bad variants that need it

    static Settings from_environment();
};

// Splits "https://host:port/path" into its parts; the port defaults to 443.
struct UrlParts {
    std::string host;
    std::string port;
    std::string path;
};
UrlParts split_url(const std::string& url);

} // namespace lumvo::phone

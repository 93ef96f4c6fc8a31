/*
 * Collects the phone's settings from environment variables, with defaults built into the program,
 * and cuts URLs into host, port and path. The values are read afresh on each call of
 * from_environment, and the URL settings also lose a final slash.
 */
#include "settings.hpp"

#include "util/text.hpp"

#include <cstdlib>

namespace lumvo::phone {
namespace {

// An empty variable counts as unset. That test comes before trimming, so a variable holding only
// spaces yields an empty text and not the fallback.
std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return std::string(
        backend::trim_white_space(value != nullptr && *value != '\0' ? value : fallback));
}

std::string without_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

Settings Settings::from_environment() {
    Settings settings;
    settings.backend_url =
        without_trailing_slash(setting("SUPABASE_URL", LUMVO_DEFAULT_SUPABASE_URL));
    settings.anon_key = setting("SUPABASE_ANON_KEY", LUMVO_DEFAULT_SUPABASE_ANON_KEY);
    settings.web_origin =
        without_trailing_slash(setting("LUMVO_WEB_ORIGIN", LUMVO_DEFAULT_LUMVO_WEB_ORIGIN));
    settings.bucket_endpoint =
        without_trailing_slash(setting("BUCKET_ENDPOINT", LUMVO_DEFAULT_BUCKET_ENDPOINT));
    settings.s3.region = setting("BUCKET_REGION", LUMVO_DEFAULT_BUCKET_REGION);
    settings.s3.access_key = setting("BUCKET_ACCESS_KEY", LUMVO_DEFAULT_BUCKET_ACCESS_KEY);
    settings.s3.secret_key = setting("BUCKET_SECRET_KEY", LUMVO_DEFAULT_BUCKET_SECRET_KEY);
    settings.ca_file = setting("LUMVO_CA_FILE", "");
    settings.admin_token = setting("LUMVO_ADMIN_TOKEN", "");
    return settings;
}

// "host:8443/a/b" gives host "host", port "8443" and path "/a/b". Without a slash the whole rest
// is the authority and the path stays empty. The scheme is cut off unread, so it has no say in the
// default port.
UrlParts split_url(const std::string& url) {
    UrlParts parts;
    std::string rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string::npos) {
        rest = rest.substr(scheme + 3);
    }
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    parts.path = slash == std::string::npos ? "" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos) {
        parts.host = authority.substr(0, colon);
        parts.port = authority.substr(colon + 1);
    } else {
        parts.host = authority;
        parts.port = "443";
    }
    return parts;
}

} // namespace lumvo::phone

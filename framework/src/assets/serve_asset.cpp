#include "framework/assets.hpp"

#include <exception>
#include <random>

namespace framework {

namespace {

// A fresh nonce: the decimal text of a random unsigned 64-bit number from the operating
// system's random source, so no two served pages can be told apart by it in advance.
std::string make_nonce(std::random_device& source) {
    std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    return std::to_string(value);
}

// Replaces every occurrence of `placeholder` by a nonce of its own and returns the nonces.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder,
                                     std::random_device& source) {
    std::vector<std::string> nonces;
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at)) {
        nonces.push_back(make_nonce(source));
        page.replace(at, placeholder.size(), nonces.back());
        at += nonces.back().size();
    }
    return nonces;
}

} // namespace

Result<AssetResponse> serve_asset(const AssetTable& table, std::string_view request_path,
                                  const ContentSecurityPolicy& policy) {
    for (const std::string& key : asset_key_candidates(request_path)) {
        std::optional<std::vector<std::uint8_t>> bytes = table.lookup(key);
        if (!bytes) {
            continue;
        }
        AssetResponse response;
        response.mime_type = content_type_for(key, *bytes);
        if (key.ends_with(".html")) {
            std::string page(bytes->begin(), bytes->end());
            std::vector<std::string> style_nonces;
            std::vector<std::string> script_nonces;
            try {
                std::random_device source;
                style_nonces = fill_nonces(page, style_nonce_placeholder, source);
                script_nonces = fill_nonces(page, script_nonce_placeholder, source);
            } catch (const std::exception& error) {
                // Without a random source the page cannot get a nonce nobody could guess;
                // serving it with a predictable one would weaken its policy.
                return make_error("no random source for the page's nonces: " +
                                  std::string(error.what()));
            }
            response.headers.emplace_back("Content-Security-Policy",
                                          compose_content_security_policy(policy, style_nonces,
                                                                          script_nonces,
                                                                          table.page_hashes(key)));
            response.body.assign(page.begin(), page.end());
        } else {
            response.body = std::move(*bytes);
        }
        return response;
    }
    return make_error("asset not found: " + std::string(request_path));
}

} // namespace framework

/*
 * Runs `serve_asset` on the embedded table and checks what a webview would receive: the file
 * chosen for a request, its type, and the policy header of pages. Expected bodies and script
 * hashes are computed from the files on disk. The small helpers take the header apart and pull
 * nonces out of the page, so that the two can be compared with each other.
 */
#include "fixture.hpp"
#include "framework/assets.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace framework;

// Both directives already hold `'self'`, so nothing is inserted there and whatever a page adds
// starts at the third source. The fixed offsets in the tests below depend on this.
const ContentSecurityPolicy policy{{
    {"default-src", "'self'"},
    {"script-src", "'self' 'unsafe-inline'"},
    {"style-src", "'self' 'unsafe-inline'"},
}};

// Returns an empty string when the response has no policy header, which is how the tests recognise
// a response that is not a page.
std::string csp_of(const AssetResponse& response) {
    std::string header;
    for (const auto& [name, value] : response.headers) {
        if (name == "Content-Security-Policy") {
            EXPECT_TRUE(header.empty()) << "two policy headers";
            header = value;
        }
    }
    return header;
}

std::vector<std::string> sources_of(const std::string& header, std::string_view directive) {
    std::vector<std::string> sources;
    // The start or "; " in front and the space behind make the whole directive name match, so
    // "script-src" does not match "script-src-elem". Group 2 runs up to the next ";". A directive
    // that is absent gives an empty list.
    std::regex pattern("(^|; )" + std::string(directive) + " ([^;]*)");
    std::smatch match;
    if (std::regex_search(header, match, pattern)) {
        std::istringstream words(match[2].str());
        for (std::string word; words >> word;) {
            sources.push_back(word);
        }
    }
    return sources;
}

// Collects group 1 of each match in text order, so the pattern has to contain a group.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

struct ServeCase {
    std::string_view request;
    std::string_view served_file;
    std::string_view type;
};

// The request goes through normalising, the fallbacks and decompressing in one call. "/about/"
// loses its slash, "/about" is no key, and "/about.html" answers.
TEST(ServeAsset, MapsRequestPathsWithTheirFallbacks) {
    const std::vector<ServeCase> cases{
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/index", "/index.html", "text/html"},
        {"/about", "/about.html", "text/html"},
        {"/about/", "/about.html", "text/html"},
        {"/about?code=1#x", "/about.html", "text/html"},
        {"/guide", "/guide/index.html", "text/html"},
        {"/guide/", "/guide/index.html", "text/html"},
        {"/logo.png", "/logo.png", "image/png"},
        {"/assets/app-Ab3_x-9Z.js", "/assets/app-Ab3_x-9Z.js", "text/javascript"},
        {"/assets/app-Ab3_x-9Z.js?v=2", "/assets/app-Ab3_x-9Z.js", "text/javascript"},
        {"/assets/%61pp-Q1w2E3r4.css", "/assets/app-Q1w2E3r4.css", "text/css"},
        {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "application/octet-stream"},
        // No asset: the page answers, so the front end's own routes and stale script names
        // still load something.
        {"/settings", "/index.html", "text/html"},
        {"/assets/", "/index.html", "text/html"},
        {"/assets/missing-AAAAAAAA.js", "/index.html", "text/html"},
        {"/caf%E9.txt", "/index.html", "text/html"},
        // Nothing outside the table can be reached.
        {"/assets/../about.html", "/index.html", "text/html"},
        {"/../../../etc/passwd", "/index.html", "text/html"},
        {"/%2e%2e/%2e%2e/etc/hostname", "/index.html", "text/html"},
    };
    // Nonces differ on every load; put the placeholder back to compare with the file.
    const std::regex nonce("nonce=\"[0-9]+\"");
    const std::string placeholder = "nonce=\"" + std::string(style_nonce_placeholder) + "\"";
    for (const ServeCase& c : cases) {
        auto served = serve_asset(embedded_assets(), c.request, policy);
        ASSERT_TRUE(served.has_value()) << c.request << ": " << served.error().message;
        std::string body = fixture::text_of(served.value().body);
        if (c.served_file.ends_with(".html")) {
            // `regex_replace` gives "$" in the replacement a meaning of its own, so the
            // placeholder must not contain one.
            body = std::regex_replace(body, nonce, placeholder);
        }
        EXPECT_EQ(body, fixture::read_asset(c.served_file)) << c.request;
        EXPECT_EQ(served.value().mime_type, c.type) << c.request;
        EXPECT_EQ(served.value().status, 200);
        // Only pages carry the policy.
        EXPECT_EQ(csp_of(served.value()).empty(), !c.served_file.ends_with(".html")) << c.request;
    }
}

TEST(ServeAsset, EveryPageLoadGetsFreshNoncesThatMatchItsHeader) {
    const std::regex nonce_attribute("nonce=\"([0-9]+)\"");
    std::vector<std::string> all_nonces;
    std::vector<std::string> script_sources;
    // Two loads with two style elements each give four nonces, all of which must differ, within a
    // page as well as between loads.
    for (int load = 0; load < 2; ++load) {
        auto served = serve_asset(embedded_assets(), "/", policy);
        ASSERT_TRUE(served.has_value());
        std::string page = fixture::text_of(served.value().body);
        EXPECT_EQ(page.find(style_nonce_placeholder), std::string::npos);

        // The fixture page has two style elements: each gets its own nonce, and the header
        // lists exactly those, in page order.
        std::vector<std::string> in_page = matches(page, nonce_attribute);
        ASSERT_EQ(in_page.size(), 2u);
        std::string header = csp_of(served.value());
        std::vector<std::string> expected_style{"'self'", "'unsafe-inline'"};
        for (const std::string& nonce : in_page) {
            // The round trip through a number rejects leading zeros, and `stoull` throws on a
            // value too large for its type.
            EXPECT_EQ(nonce, std::to_string(std::stoull(nonce))) << "not a decimal u64";
            expected_style.push_back("'nonce-" + nonce + "'");
            all_nonces.push_back(nonce);
        }
        // Compared in order, without sorting: the configured sources first, then the nonces as
        // they follow each other in the page.
        EXPECT_EQ(sources_of(header, "style-src"), expected_style);

        std::vector<std::string> scripts = sources_of(header, "script-src");
        if (load == 0) {
            // The first load only records the list for the second to compare with. A script nonce
            // would change from load to load, so equality also shows that this page gets none.
            script_sources = scripts;
        } else {
            EXPECT_EQ(scripts, script_sources) << "the hash part must not change between loads";
        }
    }
    std::sort(all_nonces.begin(), all_nonces.end());
    // Sorting puts equal nonces side by side, where `adjacent_find` sees them.
    EXPECT_EQ(std::adjacent_find(all_nonces.begin(), all_nonces.end()), all_nonces.end())
        << "a nonce was used twice";
}

TEST(ServeAsset, ScriptSrcListsExactlyOneHashPerScriptFile) {
    std::vector<std::string> expected{"'self'", "'unsafe-inline'"};
    std::vector<std::string> file_hashes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture::dist_dir)) {
        if (entry.path().extension() == ".js") {
            file_hashes.push_back(fixture::csp_sha256(fixture::read(entry.path())));
        }
    }
    ASSERT_FALSE(file_hashes.empty());

    auto served = serve_asset(embedded_assets(), "/index.html", policy);
    ASSERT_TRUE(served.has_value());
    std::vector<std::string> sources = sources_of(csp_of(served.value()), "script-src");
    // Has to stop the test on a mismatch, because the iterators below step over the first two
    // sources. Equal sizes also rule out a hash listed twice or one too many.
    ASSERT_EQ(sources.size(), expected.size() + file_hashes.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sources.begin()));
    std::vector<std::string> listed(sources.begin() + 2, sources.end());
    std::sort(listed.begin(), listed.end());
    std::sort(file_hashes.begin(), file_hashes.end());
    EXPECT_EQ(listed, file_hashes);

    // A page with inline scripts lists their hashes first, then the same file hashes.
    auto about = serve_asset(embedded_assets(), "/about", policy);
    ASSERT_TRUE(about.has_value());
    std::vector<std::string> about_sources = sources_of(csp_of(about.value()), "script-src");
    // Positions 0 and 1 are the configured sources, 2 and 3 the inline scripts, and from 4 on come
    // the file hashes, in the same order as for index.html.
    ASSERT_EQ(about_sources.size(), sources.size() + 2);
    EXPECT_EQ(about_sources[2], fixture::csp_sha256("console.log(\"about\")"));
    EXPECT_EQ(about_sources[3], fixture::csp_sha256("window.note = 1;"));
    EXPECT_TRUE(std::equal(sources.begin() + 2, sources.end(), about_sources.begin() + 4));
}

} // namespace

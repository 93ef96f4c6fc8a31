/*
 * Compares the composed policy header with its full expected text, since the order of directives
 * and sources is part of what is checked. Each case gives a configured policy and what one page
 * adds to it: style nonces, script nonces and hashes. A single loop runs them all through
 * `compose_content_security_policy`.
 */
#include "framework/assets.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;

// The application's policy, the one these tests model the common case on.
const ContentSecurityPolicy app_policy{{
    {"default-src", "'self'"},
    {"connect-src", "'self' https: http://localhost:* http://127.0.0.1:* wss:"},
    {"img-src", "'self' data: https:"},
    {"script-src", "'self' 'unsafe-inline'"},
    {"style-src", "'self' 'unsafe-inline'"},
}};

const std::vector<CspHash> two_scripts{
    {CspHashKind::Script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"},
    {CspHashKind::Script, "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='"},
};

// Nonces are given bare, as they stand in the page; the header is expected to wrap them as
// `'nonce-…'`. Hashes already carry their quotes and go in unchanged.
struct PolicyCase {
    std::string_view name;
    ContentSecurityPolicy policy;
    std::vector<std::string> style_nonces;
    std::vector<std::string> script_nonces;
    std::vector<CspHash> hashes;
    std::string_view header;
};

TEST(ContentSecurityPolicy, ComposesTheExactHeader) {
    // Existing directives keep their place and a created one goes to the end. Within a directive
    // the configured sources come first, then `'self'` if it was missing, then nonces, then
    // hashes. In the second case `script-src https:` grows to `https: 'self' 'nonce-9'` plus the
    // script hash, while the style hash goes to the new `style-src`.
    const std::vector<PolicyCase> cases{
        {"the application's page: one style nonce and the script hashes",
         app_policy,
         {"18446744073709551615"},
         {},
         two_scripts,
         "default-src 'self'; connect-src 'self' https: http://localhost:* http://127.0.0.1:* "
         "wss:; img-src 'self' data: https:; script-src 'self' 'unsafe-inline' "
         "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' "
         "'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB='; style-src 'self' "
         "'unsafe-inline' 'nonce-18446744073709551615'"},
        {"missing directives are created and 'self' is added where it is missing",
         ContentSecurityPolicy{{{"default-src", "'none'"}, {"script-src", "https:"}}},
         {"1", "2"},
         {"9"},
         {two_scripts[0], {CspHashKind::Style, "'sha256-style'"}},
         "default-src 'none'; script-src https: 'self' 'nonce-9' "
         "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='; style-src 'self' 'nonce-1' "
         "'nonce-2' 'sha256-style'"},
        {"a source that only resembles 'self' does not count as it",
         ContentSecurityPolicy{{{"style-src", "'self'-like https://self"}}},
         {"5"},
         {},
         {},
         "style-src 'self'-like https://self 'self' 'nonce-5'"},
        {"nothing to add leaves the policy as configured",
         app_policy,
         {},
         {},
         {},
         "default-src 'self'; connect-src 'self' https: http://localhost:* http://127.0.0.1:* "
         "wss:; img-src 'self' data: https:; script-src 'self' 'unsafe-inline'; style-src "
         "'self' 'unsafe-inline'"},
        {"an empty policy gets only what the page needs",
         ContentSecurityPolicy{},
         {"7"},
         {},
         {},
         "style-src 'self' 'nonce-7'"},
    };
    for (const PolicyCase& c : cases) {
        // `EXPECT_EQ` lets the remaining cases run after a mismatch, and the case name tells which
        // one failed.
        EXPECT_EQ(
            compose_content_security_policy(c.policy, c.style_nonces, c.script_nonces, c.hashes),
            c.header)
            << c.name;
    }
}

} // namespace

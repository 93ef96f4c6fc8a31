/*
 * Writes a Content-Security-Policy header value from a configured policy plus the nonces and
 * hashes of one page. The style and script directives are extended first, each with its own nonces
 * and the hashes of its kind. Then the directives are joined in their stored order.
 */
#include "framework/assets.hpp"

#include <algorithm>

namespace framework {

namespace {

// Adds an empty directive at the end when the name is new. The reference holds only until the
// vector grows again, so fetch it anew for each directive.
CspDirective& directive_named(std::vector<CspDirective>& directives, std::string_view name) {
    auto found =
        std::find_if(directives.begin(), directives.end(),
                     [&](const CspDirective& directive) { return directive.name == name; });
    if (found != directives.end()) {
        return *found;
    }
    return directives.emplace_back(CspDirective{std::string(name), {}});
}

// Compares whole space-separated entries, so a longer source that merely contains the wanted text
// does not count.
bool has_source(std::string_view sources, std::string_view wanted) {
    while (!sources.empty()) {
        std::size_t end = sources.find(' ');
        if (sources.substr(0, end) == wanted) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        sources.remove_prefix(end + 1);
    }
    return false;
}

void append_source(std::string& sources, std::string_view source) {
    if (!sources.empty()) {
        sources += ' ';
    }
    sources += source;
}

// Extends one directive by nonces and hashes. Once a directive carries either, a browser
// ignores 'unsafe-inline' there, so 'self' must be listed explicitly for the page's own
// files to load.
void extend_directive(std::vector<CspDirective>& directives, std::string_view name,
                      std::span<const std::string> nonces, std::span<const CspHash> hashes,
                      CspHashKind kind) {
    bool has_hashes = std::any_of(hashes.begin(), hashes.end(),
                                  [&](const CspHash& hash) { return hash.kind == kind; });
    // With nothing to add, the directive stays as configured, and an absent one is not created.
    if (nonces.empty() && !has_hashes) {
        return;
    }
    CspDirective& directive = directive_named(directives, name);
    if (!has_source(directive.sources, "'self'")) {
        append_source(directive.sources, "'self'");
    }
    for (const std::string& nonce : nonces) {
        append_source(directive.sources, "'nonce-" + nonce + "'");
    }
    for (const CspHash& hash : hashes) {
        if (hash.kind == kind) {
            append_source(directive.sources, hash.source);
        }
    }
}

} // namespace

std::string compose_content_security_policy(const ContentSecurityPolicy& policy,
                                            std::span<const std::string> style_nonces,
                                            std::span<const std::string> script_nonces,
                                            std::span<const CspHash> hashes) {
    // Works on a copy, so one page's nonces do not pile up in the shared policy.
    std::vector<CspDirective> directives = policy.directives;
    extend_directive(directives, "style-src", style_nonces, hashes, CspHashKind::Style);
    extend_directive(directives, "script-src", script_nonces, hashes, CspHashKind::Script);

    std::string header;
    for (const CspDirective& directive : directives) {
        // The separator goes between directives only, as in: default-src 'self'; script-src 'self'
        // 'nonce-abc'. A directive without sources is written as its bare name.
        if (!header.empty()) {
            header += "; ";
        }
        header += directive.name;
        if (!directive.sources.empty()) {
            header += ' ';
            header += directive.sources;
        }
    }
    return header;
}

} // namespace framework

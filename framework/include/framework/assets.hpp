#pragma once

#include "framework/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// One file of the front end's build output as the build step stored it: its URL path
// ("/index.html", "/assets/index-AbCd_123.js") and its bytes as one complete brotli stream.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
};

// One displacement pair of the build-time perfect hash; there is one pair per bucket.
struct PerfectHashDisplacement {
    std::uint32_t d0 = 0;
    std::uint32_t d1 = 0;
};

enum class CspHashKind { Script, Style };

// A source text such as "'sha256-<base64>'" together with the directive it belongs to.
struct CspHash {
    CspHashKind kind = CspHashKind::Script;
    std::string_view source;
};

// The hashes of one page's inline script elements.
struct PageHashes {
    std::string_view page_key;
    std::span<const CspHash> inline_hashes;
};

// The constant table that `framework_embed_assets()` (CMake) generates from a build output
// folder. It is a view over constant data compiled into the executable: building one costs
// nothing at start-up and it never changes.
class AssetTable {
  public:
    // `slots` holds every entry at the position the perfect hash gives its key.
    constexpr AssetTable(std::uint64_t hash_key,
                         std::span<const PerfectHashDisplacement> displacements,
                         std::span<const EmbeddedAsset> slots, std::span<const PageHashes> pages,
                         std::span<const CspHash> script_hashes)
        : m_hash_key(hash_key), m_displacements(displacements), m_slots(slots), m_pages(pages),
          m_script_hashes(script_hashes) {}

    // The entry stored under exactly `key`, found with one hash and one comparison.
    const EmbeddedAsset* find(std::string_view key) const;

    // The decompressed bytes of `key`; nothing when the key is absent or its stream does
    // not decompress. Every call decompresses again: nothing is cached.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

    // The hashes of `page_key`'s inline scripts (none for a key without an entry), followed
    // by the hash of every script file of the build output.
    std::vector<CspHash> page_hashes(std::string_view page_key) const;

    std::span<const EmbeddedAsset> entries() const { return m_slots; }
    std::span<const CspHash> script_hashes() const { return m_script_hashes; }

  private:
    std::uint64_t m_hash_key;
    std::span<const PerfectHashDisplacement> m_displacements;
    std::span<const EmbeddedAsset> m_slots;
    std::span<const PageHashes> m_pages;
    std::span<const CspHash> m_script_hashes;
};

// Defined by the source that `framework_embed_assets(<target> <dist dir>)` generates for
// <target>; only executables that embed a build output can call it.
const AssetTable& embedded_assets();

// A content-security policy as a map from directive to its sources (one text, sources
// separated by single spaces). The order is kept when the header is written.
struct CspDirective {
    std::string name;
    std::string sources;
};

struct ContentSecurityPolicy {
    std::vector<CspDirective> directives;
};

// The attribute values a page writes where each served copy must carry a fresh nonce, e.g.
// <style nonce="__FRAMEWORK_STYLE_NONCE__">.
inline constexpr std::string_view style_nonce_placeholder = "__FRAMEWORK_STYLE_NONCE__";
inline constexpr std::string_view script_nonce_placeholder = "__FRAMEWORK_SCRIPT_NONCE__";

struct AssetResponse {
    int status = 200;
    std::string mime_type;
    // Extra response headers; a page carries "Content-Security-Policy".
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one request of a webview under the application's URL scheme: maps the request
// path (a query or fragment is ignored) to an asset with the fallbacks "<path>.html",
// "<path>/index.html" and "index.html", and for a page fills in fresh nonces and adds the
// Content-Security-Policy header built from `policy`. Fails with "asset not found: <path>"
// when nothing matches.
Result<AssetResponse> serve_asset(const AssetTable& table, std::string_view request_path,
                                  const ContentSecurityPolicy& policy);

// The pieces serve_asset is made of, public so that they can be tested on their own.

// The normalised key candidates of a request path, in the order they are tried.
std::vector<std::string> asset_key_candidates(std::string_view request_path);

// "text/html", "text/javascript", "text/css", an image type recognised from the bytes, or
// "application/octet-stream".
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// The header text of `policy` once a page's nonces and hashes are added: script hashes go to
// script-src, style hashes to style-src.
std::string compose_content_security_policy(const ContentSecurityPolicy& policy,
                                            std::span<const std::string> style_nonces,
                                            std::span<const std::string> script_nonces,
                                            std::span<const CspHash> hashes);

} // namespace framework

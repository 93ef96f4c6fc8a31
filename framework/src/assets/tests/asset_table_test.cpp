/*
 * Checks the asset table in two ways. The embedded table is compared with the build output on
 * disk, file by file and hash by hash, with the files as the reference. A second table is put
 * together in `DamagedTable` from hand-made streams, some of them broken, so that lookup and
 * serving can be seen handling data that will not decompress. The last test does the same for a
 * table with no entries.
 */
#include "fixture.hpp"
#include "framework/assets.hpp"
#include "perfect_hash.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace framework;

TEST(EmbeddedAssets, HoldsEveryFileOfTheBuildOutputByteForByte) {
    const AssetTable& table = embedded_assets();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture::dist_dir)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        // `relative` yields a path without a leading slash, and `generic_string` writes "/"
        // between folders on every platform, which is the form of the table's keys.
        std::string key =
            "/" + std::filesystem::relative(entry.path(), fixture::dist_dir).generic_string();
        auto bytes = table.lookup(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(fixture::text_of(*bytes), fixture::read(entry.path())) << key;
        ASSERT_NE(table.find(key), nullptr);
        EXPECT_EQ(table.find(key)->key, key);
        // Stored compressed: the stream is not the plain file.
        EXPECT_NE(
            fixture::text_of({table.find(key)->brotli.begin(), table.find(key)->brotli.end()}),
            fixture::read(entry.path()));
    }
    // Each file on disk was found under its own key, so equal counts mean the table holds no entry
    // beyond them.
    EXPECT_EQ(table.entries().size(), files);
}

TEST(EmbeddedAssets, KeysMatchExactBytesOnly) {
    const AssetTable& table = embedded_assets();
    // Fallbacks and percent-decoding belong to serving, not to the table: "/guide/" and
    // "/caf%C3%A9.txt" can be served, yet neither is a key.
    for (std::string_view key : {"", "/", "index.html", "/INDEX.html", "/index.htm", "/index.html ",
                                 "/assets", "/assets/", "/guide/", "/caf%C3%A9.txt"}) {
        EXPECT_EQ(table.find(key), nullptr) << '"' << key << '"';
        EXPECT_FALSE(table.lookup(key).has_value()) << '"' << key << '"';
    }
}

TEST(EmbeddedAssets, PageHashesListInlineScriptsThenEveryScriptFile) {
    const AssetTable& table = embedded_assets();
    std::vector<std::string> script_files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture::dist_dir)) {
        if (entry.path().extension() == ".js") {
            script_files.push_back(fixture::csp_sha256(fixture::read(entry.path())));
        }
    }
    // The count is pinned because the check on about.html below relies on it: two inline hashes
    // plus two file hashes make four.
    ASSERT_EQ(script_files.size(), 2u);

    auto sources = [](const std::vector<CspHash>& hashes) {
        std::vector<std::string> texts;
        for (const CspHash& hash : hashes) {
            EXPECT_EQ(hash.kind, CspHashKind::Script);
            // 32 digest bytes become 44 base64 characters; with `'sha256-` (8) in front and the
            // closing quote (1) that is 53.
            EXPECT_EQ(hash.source.size(), 53u);
            texts.emplace_back(hash.source);
        }
        return texts;
    };
    // The script list's order is the build's business; compare it as a set.
    std::vector<std::string> listed = sources(table.page_hashes("/index.html"));
    std::sort(listed.begin(), listed.end());
    std::sort(script_files.begin(), script_files.end());
    EXPECT_EQ(listed, script_files);
    // A page the table does not know still gets the hashes of the script files; index.html adds
    // none of its own, so the two lists are equal.
    EXPECT_EQ(sources(table.page_hashes("/no-such-page.html")),
              sources(table.page_hashes("/index.html")));

    // about.html has two non-empty inline scripts (one of them with ">" inside an attribute
    // value), an empty one and one that loads a file: only the first two are hashed.
    std::vector<std::string> about = sources(table.page_hashes("/about.html"));
    ASSERT_EQ(about.size(), 4u);
    EXPECT_EQ(about[0], fixture::csp_sha256("console.log(\"about\")"));
    EXPECT_EQ(about[1], fixture::csp_sha256("window.note = 1;"));
}

// A table assembled by hand, to hold streams that the build step would never produce.
class DamagedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // Random bytes do not compress, so the stream spans several input buffers.
        std::mt19937 random(20261217);
        std::string large(20000, '\0');
        for (char& byte : large) {
            byte = static_cast<char>(random());
        }
        m_large_text = large;
        std::vector<std::uint8_t> truncated = fixture::brotli(large);
        // Half a stream is valid up to the cut and then simply ends, so the decoder runs out of
        // input before the end of the data.
        truncated.resize(truncated.size() / 2);
        std::vector<std::uint8_t> trailing = fixture::brotli("ok");
        // Here the stream itself is complete, and the one byte after its end is what must make it
        // fail.
        trailing.push_back(0);
        m_streams = {fixture::brotli("<p>page</p>"),
                     fixture::brotli(large),
                     {0xde, 0xad, 0xbe, 0xef},
                     truncated,
                     trailing,
                     {}};

        auto layout = perfect_hash::build(m_keys);
        ASSERT_TRUE(layout.has_value());
        m_displacements = layout.value().displacements;
        // `slot_to_key` is indexed by slot and holds positions in `m_keys`, so pushing in this
        // order puts each asset in the slot its hash leads to. `m_streams` runs parallel to
        // `m_keys`; a new key needs its stream at the same position.
        for (std::size_t key : layout.value().slot_to_key) {
            m_slots.push_back({m_keys[key], m_streams[key]});
        }
        m_seed = layout.value().seed;
    }

    AssetTable table() const { return AssetTable(m_seed, m_displacements, m_slots, {}, {}); }

    std::vector<std::string_view> m_keys{"/index.html",   "/large.bin",   "/garbage.js",
                                         "/truncated.js", "/trailing.js", "/empty.js"};
    std::vector<std::vector<std::uint8_t>> m_streams;
    std::vector<PerfectHashDisplacement> m_displacements;
    std::vector<EmbeddedAsset> m_slots;
    std::uint64_t m_seed = 0;
    std::string m_large_text;
};

TEST_F(DamagedTable, DecodesStreamsLargerThanTheWorkBuffers) {
    // Guards the premise of the test: a stream that compressed well could fit into one buffer and
    // prove nothing.
    ASSERT_GT(m_streams[1].size(), 4096u);
    auto bytes = table().lookup("/large.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(fixture::text_of(*bytes), m_large_text);
}

TEST_F(DamagedTable, AStreamThatDoesNotDecompressCountsAsMissing) {
    for (std::string_view key : {"/garbage.js", "/truncated.js", "/trailing.js", "/empty.js"}) {
        // The key is present, so `find` succeeds; only decompressing in `lookup` fails.
        EXPECT_NE(table().find(key), nullptr) << key;
        EXPECT_FALSE(table().lookup(key).has_value()) << key;
        // Serving goes on to its fallbacks and ends at the page.
        auto served = serve_asset(table(), key, {});
        // For "/garbage.js" the candidates are the name itself, "/garbage.js.html",
        // "/garbage.js/index.html" and last "/index.html", the first one that decodes.
        ASSERT_TRUE(served.has_value()) << key;
        EXPECT_EQ(fixture::text_of(served.value().body), "<p>page</p>") << key;
        EXPECT_EQ(served.value().mime_type, "text/html");
    }
}

TEST(AssetTable, AnEmptyTableFindsNothingAndServingFails) {
    AssetTable empty(0, {}, {}, {}, {});
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    auto served = serve_asset(empty, "/", {});
    ASSERT_FALSE(served.has_value());
    // The message quotes the request as it came, not the last key tried, which was "/index.html".
    EXPECT_EQ(served.error().message, "asset not found: /");
}

} // namespace

#include "framework/assets.hpp"

#include <gtest/gtest.h>

namespace {

using framework::asset_key_candidates;

struct PathCase {
    std::string_view request;
    std::string_view name; // the key tried first; the fallbacks follow from it
};

TEST(RequestPath, NormalisesThenAppendsTheFallbacks) {
    const std::vector<PathCase> cases{
        PathCase{"", "/index.html"}, PathCase{"/", "/index.html"},
        PathCase{"/index.html", "/index.html"}, PathCase{"/settings", "/settings"},
        // Only one trailing and one leading "/" go.
        PathCase{"/guide/", "/guide"}, PathCase{"/guide//", "/guide/"},
        PathCase{"//logo.png", "//logo.png"}, PathCase{"logo.png", "/logo.png"},
        // A query or fragment never becomes part of the name.
        PathCase{"/assets/a.js?v=2", "/assets/a.js"}, PathCase{"/?code=x#y", "/index.html"},
        PathCase{"/about#top", "/about"},
        // Percent-decoding, with malformed escapes kept as they are.
        PathCase{"/assets/%61pp.js", "/assets/app.js"},
        PathCase{"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"}, PathCase{"/50%", "/50%"},
        PathCase{"/%zz%4", "/%zz%4"}, PathCase{"/a%2Fb", "/a/b"},
        PathCase{"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
        // Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed part.
        PathCase{"/caf%E9.txt", "/caf\xEF\xBF\xBD.txt"}, PathCase{"/%E2%82", "/\xEF\xBF\xBD"},
        PathCase{"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        PathCase{"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
        // ".." is just text in a key: nothing resolves it against a folder.
        PathCase{"/assets/../index.html", "/assets/../index.html"},
        PathCase{"/%2e%2e/%2e%2e/etc/passwd", "/../../etc/passwd"}};
    for (const PathCase& c : cases) {
        std::string name(c.name);
        std::vector<std::string> expected{name, name + ".html", name + "/index.html",
                                          "/index.html"};
        EXPECT_EQ(asset_key_candidates(c.request), expected) << '"' << c.request << '"';
    }
}

} // namespace

/*
 * Checks the path commands a page can call and the lookup of base folders behind them. The pure
 * operations go through the plugin as a table of commands and expected answer texts. The folder
 * test prepares a scratch home and environment first, then asks both the native function and the
 * page command, so the two must agree.
 */
#include "framework/paths.hpp"
#include "test_app.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace framework::testing {
namespace {

TEST(PathService, PureOperations) {
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string answer;
    };
    // Answers are JSON text, so strings are quoted and booleans bare. In `a/../../b` the first
    // `..` cancels `a` and the second stays, giving `../b`; at the root a `..` has nothing to
    // remove, giving `/etc`. For `resolve`, the absolute `/z` discards `/x/y`, and `w/..` cancels
    // itself.
    std::vector<Case> cases = {
        {"join",
         {{"paths", {"/home/a", "Downloads", "x.txt"}}},
         json_text("/home/a/Downloads/x.txt")},
        {"join", {{"paths", {"a", "..", "..", "b"}}}, json_text("../b")},
        {"join", {{"paths", {"/", "..", "etc"}}}, json_text("/etc")},
        {"normalize", {{"path", "/a//b/./c/../d/"}}, json_text("/a/b/d")},
        {"normalize", {{"path", "./"}}, json_text(".")},
        {"dirname", {{"path", "/a/b/c.txt"}}, json_text("/a/b")},
        {"dirname", {{"path", "/a"}}, json_text("/")},
        {"dirname", {{"path", "/"}}, json_text("Path does not have a parent")},
        {"basename", {{"path", "/a/b/c.txt"}}, json_text("c.txt")},
        {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, json_text("c")},
        {"extname", {{"path", "/a/b/c.tar.gz"}}, json_text("gz")},
        {"extname", {{"path", "/a/.hidden"}}, json_text("Couldn't get the extension of the file")},
        {"is_absolute", {{"path", "/a"}}, "true"},
        {"is_absolute", {{"path", "a/b"}}, "false"},
        {"resolve", {{"paths", {"/x", "y", "/z", "w/.."}}}, json_text("/z")},
        {"join",
         {{"paths", "not a list"}},
         json_text(
             "invalid args `paths` for command `plugin:path|join`: expected a list of strings")},
    };
    TestApp app;
    for (const auto& c : cases) {
        auto log = app.call("main", "plugin:path|" + c.command, c.args);
        ASSERT_TRUE(app.settle(log));
        // Error messages arrive in the same body as results, so one comparison serves both.
        EXPECT_EQ(log->text(0), c.answer) << c.command << " " << c.args.dump();
    }
}

TEST(PathService, BaseFoldersFollowTheXdgSession) {
    auto root = std::filesystem::temp_directory_path() / "framework-path-test";
    std::filesystem::create_directories(root / "config");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(root / "config" / "user-dirs.dirs")
        << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    // These change the whole process and must be in place before the first lookup below.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // Without this variable the cache folder has to fall back to `.cache` under the home folder.
    unsetenv("XDG_CACHE_HOME");

    struct Case {
        BaseDirectory directory;
        std::filesystem::path expected;
    };
    // The download entry has its `$HOME` replaced, the document entry is absolute and used as it
    // stands, and pictures have no entry, so the default name under the home folder applies. Logs
    // live below the data folder.
    for (const auto& c : std::vector<Case>{
             {BaseDirectory::Download, root / "home" / "Fetched"},
             {BaseDirectory::Document, "/srv/docs"},
             {BaseDirectory::Picture, root / "home" / "Pictures"},
             {BaseDirectory::AppData, root / "data" / "dev.example.test"},
             {BaseDirectory::AppCache, root / "home" / ".cache" / "dev.example.test"},
             {BaseDirectory::AppLog, root / "data" / "dev.example.test" / "logs"},
         }) {
        auto path = resolve_base_directory(c.directory, "dev.example.test");
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path.value(), c.expected) << static_cast<int>(c.directory);
    }

    TestApp app;
    auto log =
        app.call("main", "plugin:path|resolve_directory",
                 {{"directory", static_cast<int>(BaseDirectory::Download)}, {"path", "a.txt"}});
    ASSERT_TRUE(app.settle(log));
    EXPECT_EQ(log->text(0), json_text((root / "home" / "Fetched" / "a.txt").string()));
    // A number outside the known folders is an error that repeats the number.
    auto unknown = app.call("main", "plugin:path|resolve_directory", {{"directory", 99}});
    ASSERT_TRUE(app.settle(unknown));
    EXPECT_EQ(unknown->text(0), json_text("unknown base directory: 99"));
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace framework::testing

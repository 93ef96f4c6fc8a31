/*
 * Checks which paths and URLs the compiled-in table's scopes let through, using real folders under
 * a temporary root. SetUp() creates the folders, maps the table's folder variables to them and
 * builds the guard; the tests then only question that guard, and TearDown() deletes the tree. The
 * fixture is made anew for each test, so a path admitted in one test is not admitted in the next.
 */
#include "framework/access_scopes.hpp"
#include "lumvo/resolved_access_table.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

// The application's scopes on a throwaway set of user folders.
class ApplicationScopes : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and templ
        // holds the real folder name afterwards.
        std::string templ = (fs::temp_directory_path() / "app-scopes-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // The system's temporary folder may be reached through a symbolic link, as on macOS.
        // Resolving it first keeps the test paths in the same form as resolved ones.
        root = fs::canonical(templ);
        home = root / "home";
        temp = root / "tmp";
        // std::less<> lets find() take a string_view without building a string. $APPDATA and
        // $APPLOCALDATA share one folder, and creating it a second time does nothing.
        const std::map<std::string, fs::path, std::less<>> folders{
            {"$HOME", home},
            {"$DOWNLOAD", home / "Downloads"},
            {"$DESKTOP", home / "Desktop"},
            {"$DOCUMENT", home / "Documents"},
            {"$PICTURE", home / "Pictures"},
            {"$TEMP", temp},
            {"$APPCONFIG", home / ".config/app.id"},
            {"$APPDATA", home / ".local/share/app.id"},
            {"$APPLOCALDATA", home / ".local/share/app.id"},
            {"$APPCACHE", home / ".cache/app.id"},
            {"$APPLOG", home / ".local/state/app.id/logs"},
        };
        for (const auto& [variable, folder] : folders) {
            fs::create_directories(folder);
        }
        std::ofstream(home / ".ssh-key") << "secret";
        // The resolver holds the local map by reference, so it may be called only until SetUp()
        // returns. For a variable that is not in the map it gives nullopt.
        auto guard = framework::make_scope_guard(
            lumvo::resolved_access_table(),
            [&](std::string_view variable) -> std::optional<fs::path> {
                auto found = folders.find(variable);
                return found == folders.end() ? std::nullopt : std::optional(found->second);
            });
        ASSERT_TRUE(guard.has_value()) << guard.error().message;
        scopes = std::move(guard).value();
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, home, temp;
    std::unique_ptr<framework::ScopeGuard> scopes;
};

// File access and opening a path are separate grants: Documents/report.pdf passes the first and
// fails the second, while Downloads passes both. The cache folder is granted one level deep, so
// thumb.png passes and deep/thumb.png does not. "Downloads/../.ssh-key" is refused although its
// text begins with a granted folder.
TEST_F(ApplicationScopes, AdmitWhatTheTableGrants) {
    struct Case {
        std::string path;
        bool fs_allowed;
        bool open_path_allowed;
    };
    const Case cases[] = {
        {(home / "Downloads/photo.jpg").string(), true, true},
        {(home / "Downloads/album/photo.jpg").string(), true, true},
        {(home / "Documents/report.pdf").string(), true, false},
        {(home / "projects/a/b/c.txt").string(), true, false},
        {(home / "Desktop/note.txt").string(), true, false},
        {(home / "Pictures/p.png").string(), true, false},
        {(temp / "lumvo/part.bin").string(), true, true},
        {"/Volumes/Backup/file.bin", true, false},
        {(home / ".local/share/app.id/lumvo-auth.store.json").string(), true, false},
        {(home / ".cache/app.id/thumb.png").string(), true, false},
        {(home / ".cache/app.id/deep/thumb.png").string(), false, false},
        {(home / ".ssh-key").string(), false, false},
        {(home / ".config/other-app/settings").string(), false, false},
        {(home / "Downloads/../.ssh-key").string(), false, false},
        {"/etc/passwd", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto fs_result = scopes->check_fs_path(c.path);
        EXPECT_EQ(fs_result.has_value(), c.fs_allowed);
        // The EXPECT above does not stop the test, so the error is read only when there is one. An
        // unexpected refusal is reported there and not a second time here.
        if (!c.fs_allowed && !fs_result.has_value()) {
            EXPECT_EQ(fs_result.error().message, "forbidden path: " + c.path);
        }
        auto open_result = scopes->check_open_path(c.path);
        EXPECT_EQ(open_result.has_value(), c.open_path_allowed);
        if (!c.open_path_allowed && !open_result.has_value()) {
            EXPECT_EQ(open_result.error().message, "Not allowed to open path " + c.path);
        }
    }
}

// The check before the admission shows that admit_fs_path() makes the difference, since the same
// path is refused until then.
TEST_F(ApplicationScopes, AdmitsAPickedHiddenFileUntilExit) {
    auto key = (home / ".ssh-key").string();
    EXPECT_FALSE(scopes->check_fs_path(key).has_value());
    scopes->admit_fs_path(key, false);
    EXPECT_TRUE(scopes->check_fs_path(key).has_value());
}

TEST_F(ApplicationScopes, UrlsAndShellTargets) {
    struct Case {
        std::string_view target;
        bool open_url;
        bool shell_open;
    };
    const Case cases[] = {
        {"https://lumvo.example/help", true, true},
        {"http://localhost:47800/", true, true},
        {"mailto:support@lumvo.example", true, true},
        {"tel:+441234567", true, false}, // "\w+" takes no "+"
        {"tel:0800123", true, true},
        {"file:///etc/passwd", false, false},
        {"/home/u/Downloads/a.txt", false, false},
        {"javascript:alert(1)", false, false},
        {"ftp://host/file", false, false},
        {"https://", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target));
        auto opened = scopes->check_open_url(c.target);
        EXPECT_EQ(opened.has_value(), c.open_url);
        if (!opened.has_value()) {
            EXPECT_EQ(opened.error().message, "Not allowed to open url " + std::string(c.target));
        }
        EXPECT_EQ(scopes->check_shell_open(c.target).has_value(), c.shell_open);
        // The HTTP scope admits none of these targets, not even the https page that both other
        // checks accept, so there is no expected value in the case table.
        auto fetched = scopes->check_http_url(c.target);
        ASSERT_FALSE(fetched.has_value());
        EXPECT_EQ(fetched.error().message,
                  "url not allowed on the configured scope: " + std::string(c.target));
    }
}

} // namespace

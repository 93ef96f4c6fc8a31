/*
 * Exercises the file system scope of the guard against a real temporary tree of folders, files and
 * links. The fixture builds the tree, maps folder variables onto it and creates a fresh guard for
 * each test, so paths admitted in one test don't reach another. Each row gives a path as a caller
 * might write it, with either the resolved path it should come back as or nothing for a refusal.
 * One test covers the configured patterns, the other what is admitted at run time.
 */
#include "framework/access_scopes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace framework {
namespace {

namespace fs = std::filesystem;

// "$DOWNLOAD" and "$APPDATA" each need two patterns, one for the folder itself and one for its
// direct entries. "$DESKTOP" is given no folder below, so its pattern drops out and setup must
// still succeed.
constexpr std::string_view k_fs_allow[] = {
    R"({"path":"$HOME/**"})",    R"({"path":"$DOWNLOAD"})",  R"({"path":"$DOWNLOAD/*"})",
    R"({"path":"$APPDATA"})",    R"({"path":"$APPDATA/*"})", R"({"path":"$DESKTOP/**"})",
    R"({"path":"/Volumes/**"})",
};
constexpr std::string_view k_fs_deny[] = {R"({"path":"$HOME/private/**"})"};
constexpr GlobalScopeData k_globals[] = {{"fs", {k_fs_allow, k_fs_deny}}};
constexpr AccessTableData k_table{{}, {}, {}, k_globals, false};

// A throwaway tree of real folders, files and links:
//   root/home/u            $HOME (reached through the link root/homelink)
//   root/dl                $DOWNLOAD, outside the home folder
//   root/home/u/.local/share/app   $APPDATA
//   root/outside           in no scope
class ScopeTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so it needs a string that can
        // be modified.
        std::string templ = (fs::temp_directory_path() / "scope-guard-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // The temporary folder may itself be reached through a link. Expected paths are built from
        // root and compared with resolved results, so root has to be resolved first.
        root = fs::canonical(templ);
        home = root / "home/u";
        dl = root / "dl";
        appdata = home / ".local/share/app";
        outside = root / "outside";
        // Opening an ofstream does not create folders, so these must exist before the files are
        // written.
        for (const auto& dir :
             {home / ".ssh", home / "Documents", home / "private", dl / "sub", appdata, outside}) {
            fs::create_directories(dir);
        }
        for (const auto& file : {home / "notes.txt", home / ".ssh/id_rsa", home / "Documents/a.txt",
                                 home / "private/key", dl / "file.txt", dl / "sub/deep.txt",
                                 appdata / "store.json", outside / "x.txt", outside / "y.txt"}) {
            std::ofstream(file) << "x";
        }
        fs::create_directory_symlink(home, root / "homelink");
        // The link's own name is visible and below home; only its target is hidden.
        fs::create_symlink(home / ".ssh/id_rsa", home / "link-to-ssh");
        fs::create_directory_symlink(outside, home / "link-outside");
        // The target is never created, so this checks that a write through the link would be
        // judged by where the file would appear.
        fs::create_symlink(outside / "new.txt", home / "dangling");
        // Taken from the folder that holds the link: "home/u" and ".." give "home", then
        // "u/Documents/a.txt" leads back below home.
        fs::create_symlink("../u/Documents/a.txt", home / "relative-link");
        // Two links that name each other, so resolving either one never reaches a file.
        fs::create_symlink(home / "loop2", home / "loop1");
        fs::create_symlink(home / "loop1", home / "loop2");
        fs::create_symlink(home / "notes.txt", outside / "link-in");

        auto folders = [this](std::string_view variable) -> std::optional<fs::path> {
            if (variable == "$HOME") {
                // Deliberately the link and not the real folder: the "$HOME" patterns match only
                // if the base folder is resolved when they are compiled.
                return root / "homelink";
            }
            if (variable == "$DOWNLOAD") {
                return dl;
            }
            if (variable == "$APPDATA") {
                return appdata;
            }
            return std::nullopt;
        };
        auto made = make_scope_guard(k_table, folders);
        ASSERT_TRUE(made.has_value()) << made.error().message;
        guard = std::move(made).value();
    }
    // remove_all deletes links themselves and does not follow them.
    void TearDown() override { fs::remove_all(root); }

    struct Case {
        const char* what;
        std::string path;
        std::optional<fs::path> admitted_as; // nothing: refused
    };

    // Each row is checked even when an earlier one fails, because no ASSERT is used. An admitted
    // row must also return the exact resolved path, so a correct verdict with the wrong path still
    // fails.
    void expect_all(const std::vector<Case>& cases) const {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ": " + c.path);
            auto result = guard->check_fs_path(c.path);
            if (!c.admitted_as.has_value()) {
                // The streamed value is evaluated only if the expectation fails, which is when the
                // result holds a path.
                EXPECT_FALSE(result.has_value()) << "admitted as " << result.value();
                if (!result.has_value()) {
                    EXPECT_EQ(result.error().message, "forbidden path: " + c.path);
                }
            } else if (result.has_value()) {
                EXPECT_EQ(result.value(), *c.admitted_as);
            } else {
                ADD_FAILURE() << result.error().message;
            }
        }
    }

    fs::path root, home, dl, appdata, outside;
    std::unique_ptr<ScopeGuard> guard;
};

TEST_F(ScopeTree, MatchesNormalisedResolvedPaths) {
    const auto h = home.string();
    const auto d = dl.string();
    // In the row with ".." after a link, "link-outside" leads to root/outside, ".." then gives
    // root, and the result is root/notes.txt, outside home. Dropping "link-outside/.." as text
    // would wrongly give the allowed home/notes.txt. The application folder passes despite
    // ".local" because that part comes from the variable and is taken literally. The volume path
    // need not exist, since missing components are kept.
    expect_all({
        {"file below home", h + "/notes.txt", home / "notes.txt"},
        {"any depth below home", h + "/Documents/a.txt", home / "Documents/a.txt"},
        {"new file in a new folder", h + "/new/deeper/f.txt", home / "new/deeper/f.txt"},
        {"the home folder itself is not below it", h, std::nullopt},
        {"hidden folder below home", h + "/.ssh/id_rsa", std::nullopt},
        {"hidden file named by a star", h + "/.bashrc", std::nullopt},
        {".. into a hidden folder", h + "/Documents/../.ssh/id_rsa", std::nullopt},
        {".. out of every scope", d + "/../../../etc/passwd", std::nullopt},
        {".. past the root stays at the root", "/../../etc/passwd", std::nullopt},
        {"dots and repeated separators", d + "//./file.txt", dl / "file.txt"},
        {"trailing separator", d + "/sub/", dl / "sub"},
        {"the Downloads folder itself", d, dl},
        {"a direct entry of Downloads", d + "/file.txt", dl / "file.txt"},
        {"star does not cross a separator", d + "/sub/deep.txt", std::nullopt},
        {"star does not match a hidden entry", d + "/.partial", std::nullopt},
        {"hidden folder inside the variable's own folder", appdata.string() + "/store.json",
         appdata / "store.json"},
        {"app folder is not recursive", appdata.string() + "/cache/x", std::nullopt},
        {"base folder reached through a link", (root / "homelink/notes.txt").string(),
         home / "notes.txt"},
        {"link to a hidden file", h + "/link-to-ssh", std::nullopt},
        {"link to a folder outside", h + "/link-outside/x.txt", std::nullopt},
        {".. after a link leaves where the link leads", h + "/link-outside/../notes.txt",
         std::nullopt},
        {"dangling link to outside", h + "/dangling", std::nullopt},
        {"relative link target", h + "/relative-link", home / "Documents/a.txt"},
        {"link loop", h + "/loop1", std::nullopt},
        {"link outside into an allowed file", (outside / "link-in").string(), home / "notes.txt"},
        {"mounted volume", "/Volumes/Data/photo.jpg", fs::path("/Volumes/Data/photo.jpg")},
        {"the volumes folder itself", "/Volumes", std::nullopt},
        {"deny pattern", h + "/private/key", std::nullopt},
        {"outside every pattern", (outside / "x.txt").string(), std::nullopt},
        {"relative path", "notes.txt", std::nullopt},
        {"empty path", "", std::nullopt},
    });
}

TEST_F(ScopeTree, AdmitsWhatTheUserPickedUntilExit) {
    // Not recursive, so only this one file is added and its neighbour stays refused.
    guard->admit_fs_path(outside / "x.txt", false);
    // Picked by its full path, which is compared literally, so the hidden folder in it is no
    // obstacle.
    guard->admit_fs_path(home / ".ssh/id_rsa", false);
    expect_all({
        {"picked file", (outside / "x.txt").string(), outside / "x.txt"},
        {"its neighbour", (outside / "y.txt").string(), std::nullopt},
        {"picked hidden file", (home / ".ssh/id_rsa").string(), home / ".ssh/id_rsa"},
        {"picked file by another spelling", (root / "homelink/.ssh/../.ssh/id_rsa").string(),
         home / ".ssh/id_rsa"},
    });

    // Widens the same guard: y.txt, refused above, is now admitted. Hidden entries stay out
    // because the added "**" does not match them.
    guard->admit_fs_path(outside, true);
    // Goes through the link and resolves to home/private/key. The path is added, but the deny
    // pattern is tested before the admitted list.
    guard->admit_fs_path(root / "homelink/private/key", false);
    expect_all({
        {"entry of a picked folder", (outside / "y.txt").string(), outside / "y.txt"},
        {"new file in a picked folder", (outside / "sub/new.txt").string(),
         outside / "sub/new.txt"},
        {"hidden entry of a picked folder", (outside / ".git/config").string(), std::nullopt},
        {"picking does not lift a deny", (home / "private/key").string(), std::nullopt},
    });
}

} // namespace
} // namespace framework

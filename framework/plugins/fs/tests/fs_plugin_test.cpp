/*
 * Drives the fs plugin against real files in a temporary folder, with a fake context whose scope
 * admits one of two sibling folders. The fixture's helpers send a command, check the kind of
 * answer and hand back its value, error text or bytes. The tests then compare these with what the
 * disk holds, covering binary round trips, refusals by the scope, links and folder work. The last
 * ones check the unsupported commands and the command table as a whole.
 */
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace framework::plugins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call;
using testing::FakeContext;
using testing::RecordingResponder;
using testing::TempDir;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Reads around the plugin, so a check on written content does not depend on `read_file`. A file
// that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FsPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(allowed);
        fs::create_directories(outside);
        // The scope admits just this folder; `outside` exists on disk too, so a refusal there
        // cannot come from a missing folder.
        context.scope.allowed_folders = {allowed};
        ASSERT_TRUE(plugin.initialize(context).has_value());
    }
    // Expects an empty error text but does not stop the test, so later steps still run after a
    // failure; the command name in the message tells which step it was.
    json ok(std::string_view command, json args, Bytes body = {}) {
        auto answer = call(plugin, command, std::move(args), std::move(body));
        EXPECT_EQ(answer->answer().error, "") << command;
        return answer->answer().value;
    }
    // Checks the kind of answer as well, so a command that wrongly succeeds fails here and not
    // just in the text comparison.
    std::string error(std::string_view command, json args, Bytes body = {}) {
        auto answer = call(plugin, command, std::move(args), std::move(body));
        EXPECT_EQ(answer->answer().kind, RecordingResponder::Kind::Error) << command;
        return answer->answer().error;
    }
    Bytes read(const fs::path& path, std::string_view command = "read_file") {
        auto answer = call(plugin, command, {{"path", path.string()}});
        EXPECT_EQ(answer->answer().kind, RecordingResponder::Kind::Bytes) << answer->answer().error;
        return answer->answer().bytes;
    }

    // Declared first because `allowed` and `outside` are built from it. The plugin comes after the
    // context it is initialized with, so it is destroyed before it.
    TempDir dir;
    fs::path allowed = dir.path() / "Downloads";
    fs::path outside = dir.path() / "elsewhere";
    FakeContext context;
    FsPlugin plugin;
};

TEST_F(FsPluginTest, WholeFilesTravelAsBinaryBodiesBothWays) {
    // Zeros, 255 and the line-end bytes 10 and 13 would show text handling that stops at a null or
    // translates newlines.
    Bytes binary{0, 1, 2, 255, 0, 10, 13};
    auto file = allowed / "data.bin";
    EXPECT_EQ(ok("write_file", {{"path", file.string()}}, binary), json(nullptr));
    EXPECT_EQ(read(file), binary);

    // Appending to the 7 bytes must give 8; a write that ignored the option would leave the "!"
    // alone.
    ok("write_file", {{"path", file.string()}, {"options", {{"append", true}}}}, bytes_of("!"));
    binary.push_back('!');
    EXPECT_EQ(read(file), binary);

    auto text = allowed / "note.txt";
    // In UTF-8 these 6 characters take 8 bytes, and the text commands must carry them unchanged in
    // both directions.
    ok("write_text_file", {{"path", text.string()}}, bytes_of("grüße\n"));
    EXPECT_EQ(read_text(text), "grüße\n");
    EXPECT_EQ(read(text, "read_text_file"), bytes_of("grüße\n"));

    // The file exists from the steps above, so `createNew` must refuse it. The number is Linux's
    // EEXIST, and the 2 below is ENOENT.
    EXPECT_EQ(error("write_file", {{"path", file.string()}, {"options", {{"createNew", true}}}}),
              "failed to open file " + file.string() + ": File exists (os error 17)");
    EXPECT_EQ(error("read_file", {{"path", (allowed / "missing").string()}}),
              "failed to open file " + (allowed / "missing").string() +
                  ": No such file or directory (os error 2)");
}

// The read is sized from the file's length with one byte to spare; every length around
// those edges comes back whole and unpadded.
TEST_F(FsPluginTest, ReadFileReturnsEveryByteWhateverTheLength) {
    constexpr std::size_t mib = 1024 * 1024;
    // Covers an empty file, a single byte, one byte either side of 1 MiB, and a length of several
    // MiB that is no round multiple.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, mib - 1, mib, mib + 1, 3 * mib + 7}) {
        Bytes bytes(size);
        // The second term keeps the pattern from repeating every 256 bytes: index 0 gives 0 and
        // index 256 gives 3328 + 1, which is 1 as a byte. A lost or shifted block therefore shows.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 255);
        auto file = allowed / ("sized-" + std::to_string(size));
        ok("write_file", {{"path", file.string()}}, bytes);
        EXPECT_EQ(read(file), bytes) << size;
    }
}

TEST_F(FsPluginTest, EveryPathOutsideTheScopeIsRefusedBeforeAnythingHappens) {
    std::ofstream(outside / "secret.txt") << "keep";
    const auto out = (outside / "secret.txt").string();
    const auto in = (allowed / "a.txt").string();
    std::ofstream(in) << "a";
    // The two-path commands have one admitted side each: rename is refused for its target and
    // copy_file for its source, so checking one argument alone would not pass.
    const std::pair<std::string, json> cases[] = {
        {"read_file", {{"path", out}}},
        {"read_text_file", {{"path", out}}},
        {"write_file", {{"path", out}}},
        {"write_text_file", {{"path", out}}},
        {"exists", {{"path", out}}},
        {"stat", {{"path", out}}},
        {"lstat", {{"path", out}}},
        {"read_dir", {{"path", outside.string()}}},
        {"mkdir", {{"path", (outside / "new").string()}}},
        {"remove", {{"path", out}}},
        {"create", {{"path", out}}},
        {"truncate", {{"path", out}}},
        {"rename", {{"oldPath", in}, {"newPath", out}}},
        {"copy_file", {{"fromPath", out}, {"toPath", in}}},
    };
    for (const auto& [command, args] : cases) {
        // The error names the path that was refused, which is the outside one even when the other
        // argument is admitted.
        auto refused_path = command == "read_dir" ? outside.string()
                            : command == "mkdir"  ? (outside / "new").string()
                                                  : out;
        // The body goes along with each command, so a write that got past the scope would replace
        // "keep".
        EXPECT_EQ(error(command, args, bytes_of("overwritten")), "forbidden path: " + refused_path)
            << command;
    }
    EXPECT_EQ(read_text(outside / "secret.txt"), "keep");
    // Still "a": the refused rename did not move this file and the refused copy did not overwrite
    // it.
    EXPECT_EQ(read_text(in), "a");
    EXPECT_FALSE(fs::exists(outside / "new"));
    // ".." cannot climb out of an admitted folder.
    auto climbing = (allowed / ".." / "elsewhere" / "secret.txt").string();
    // The error quotes the path as it was sent, with the ".." still in it.
    EXPECT_EQ(error("read_file", {{"path", climbing}}), "forbidden path: " + climbing);
}

// The steps build on each other: the file made here is cut, copied, renamed and linked to, so
// their order matters.
TEST_F(FsPluginTest, FileAndFolderOperations) {
    auto folder = allowed / "a" / "b";
    // The parent "a" does not exist yet, so a plain mkdir fails where the recursive one below
    // creates both levels.
    EXPECT_EQ(error("mkdir", {{"path", folder.string()}}),
              "failed to create folder " + folder.string() +
                  ": No such file or directory (os error 2)");
    ok("mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}});
    EXPECT_TRUE(fs::is_directory(folder));

    auto file = folder / "f.txt";
    ok("create", {{"path", file.string()}});
    EXPECT_EQ(ok("exists", {{"path", file.string()}}), json(true));
    ok("write_file", {{"path", file.string()}}, bytes_of("hello world"));
    // Cuts the 11 bytes of "hello world" to the first 5, which the size from `stat` must confirm.
    ok("truncate", {{"path", file.string()}, {"len", 5}});
    EXPECT_EQ(read_text(file), "hello");

    auto info = ok("stat", {{"path", file.string()}});
    EXPECT_EQ(info["isFile"], true);
    EXPECT_EQ(info["size"], 5);
    EXPECT_TRUE(info["mtime"].is_number());

    ok("copy_file", {{"fromPath", file.string()}, {"toPath", (allowed / "copy.txt").string()}});
    ok("rename", {{"oldPath", (allowed / "copy.txt").string()},
                  {"newPath", (allowed / "moved.txt").string()}});
    EXPECT_EQ(read_text(allowed / "moved.txt"), "hello");

    fs::create_symlink(allowed / "moved.txt", allowed / "link.txt");
    // The same path gives two answers: `lstat` describes the link, `stat` the file behind it.
    EXPECT_EQ(ok("lstat", {{"path", (allowed / "link.txt").string()}})["isSymlink"], true);
    EXPECT_EQ(ok("stat", {{"path", (allowed / "link.txt").string()}})["isSymlink"], false);
    auto listing = ok("read_dir", {{"path", allowed.string()}});
    json names = json::array();
    for (const auto& entry : listing)
        names.push_back(entry["name"]);
    // A folder listing has no promised order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The name copy.txt is gone through the rename, and f.txt is absent because the listing does
    // not go down into "a".
    EXPECT_EQ(names, json({"a", "link.txt", "moved.txt"}));

    // Removing a link removes the link, never the file it points to.
    ok("remove", {{"path", (allowed / "link.txt").string()}});
    EXPECT_TRUE(fs::exists(allowed / "moved.txt"));
    // Asks for the link's own status; a plain `exists` would follow the link and miss one left
    // dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(allowed / "link.txt")));

    // A link in a folder outside the scope stays where it is, wherever it points.
    fs::create_symlink(allowed / "moved.txt", outside / "outer-link");
    const auto outer = (outside / "outer-link").string();
    for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
             {"remove", {{"path", outer}}},
             {"lstat", {{"path", outer}}},
             {"rename", {{"oldPath", outer}, {"newPath", (allowed / "x").string()}}}})
        EXPECT_EQ(error(command, args), "forbidden path: " + outer) << command;
    EXPECT_TRUE(fs::is_symlink(outside / "outer-link"));
    EXPECT_TRUE(fs::exists(allowed / "moved.txt"));

    // A folder with content goes only when asked to go recursively.
    EXPECT_EQ(error("remove", {{"path", (allowed / "a").string()}}),
              "failed to remove " + (allowed / "a").string() +
                  ": Directory not empty (os error 39)");
    ok("remove", {{"path", (allowed / "a").string()}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(fs::exists(allowed / "a"));
}

TEST_F(FsPluginTest, HandleAndWatchCommandsAnswerOneUnsupportedText) {
    for (const char* command :
         {"open", "read", "write", "seek", "fstat", "ftruncate", "read_text_file_lines",
          "read_text_file_lines_next", "watch", "unwatch"}) {
        // The path lies within the scope, so the refusal is due to the command and not to the
        // path.
        EXPECT_EQ(error(command, {{"path", (allowed / "x").string()}}),
                  std::string("plugin:fs|") + command + " is not supported on this desktop");
    }
    // A name in neither command set gets a different text from one that is registered as
    // unsupported.
    EXPECT_EQ(error("chmod", json::object()), "Command chmod not found");
}

TEST(FsPluginCommands, TableNamesExactlyTheManifestsCommands) {
    // The supported and unsupported names both count, so a command added to the table or the
    // manifest alone fails here.
    FsPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins

/*
 * Checks the command that writes a file into the user's download folder, against a real directory
 * tree. The fixture gives each test a root of its own and points the recorded user folders at a
 * Downloads directory inside it. Tests call save with a name and content, then compare both the
 * answer and what is on disk. Listing the whole folder, rather than looking for one file, also
 * reveals leftovers. Replacing the folder with an error or a missing path drives the failure
 * cases.
 */
#include "command_test_support.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumvo::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Directory iteration has no defined order, so the names are sorted to make the comparisons
// stable.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SaveFileCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run in parallel apart. The
        // tree is removed first because an aborted run with the same id may have left one behind.
        m_root = fs::temp_directory_path() /
                 ("lumvo-save-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        m_downloads = m_root / "Downloads";
        fs::create_directories(m_downloads);
        use_downloads(m_downloads);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Takes a folder or an error, so a test can also play a system that knows no download folder.
    // It affects later calls of save, because save asks for the services each time.
    void use_downloads(framework::Result<fs::path> folder) {
        m_recorded.user_folders =
            std::make_shared<framework::platform::headless::FixedUserFolders>(std::move(folder));
    }

    // Builds a new runtime and environment for each call. The mode lets a test choose a runtime
    // that drops blocking work instead of running it.
    Answer save(const json& args, ThreadRuntime::Mode mode = ThreadRuntime::Mode::run) {
        ThreadRuntime runtime(mode);
        const CommandEnvironment environment{runtime, m_recorded.services()};
        return call_command(environment, "save_file", args);
    }

    fs::path m_root;
    fs::path m_downloads;
    RecordedServices m_recorded;
};

TEST_F(SaveFileCommand, WritesExactlyTheBytesAndAnswersThePath) {
    const Answer answer =
        save({{"fileName", "report.txt"}, {"content", {0, 1, 127, 128, 255, 10}}});
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_EQ(answer.value, (m_downloads / "report.txt").string());
    // The explicit length is needed because the content begins with a NUL. The values 128 and 255
    // show that bytes above 127 are neither refused nor re-encoded, and 10 that a line feed is not
    // translated.
    EXPECT_EQ(read_file(m_downloads / "report.txt"), std::string("\0\1\x7f\x80\xff\n", 6));
    EXPECT_EQ(names_in(m_downloads), std::vector<std::string>{"report.txt"});
}

TEST_F(SaveFileCommand, ReplacesAnExistingFileUnderTheSameName) {
    // The old content is longer than the new, so a write that failed to truncate would leave its
    // tail behind.
    std::ofstream(m_downloads / "same.bin") << "a much longer old content";
    const Answer answer = save({{"fileName", "same.bin"}, {"content", {'n', 'e', 'w'}}});
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_EQ(read_file(m_downloads / "same.bin"), "new");
    EXPECT_EQ(names_in(m_downloads), std::vector<std::string>{"same.bin"});

    // An empty array is valid content and gives an empty file; it does not count as a missing
    // argument.
    const Answer emptied = save({{"fileName", "same.bin"}, {"content", json::array()}});
    ASSERT_TRUE(emptied.resolved);
    EXPECT_EQ(fs::file_size(m_downloads / "same.bin"), 0u);
}

TEST_F(SaveFileCommand, NewFileTakesTheUsualPermissions) {
    // With this mask the usual 0666 becomes 0666 & ~027 = 0640, so a file created with narrower
    // private permissions would be noticed. The mask belongs to the whole process and is put back
    // before the first assertion, which could leave the test early.
    const mode_t previous = ::umask(027);
    const Answer answer = save({{"fileName", "mode.txt"}, {"content", {1}}});
    ::umask(previous);
    ASSERT_TRUE(answer.resolved);
    struct stat info {};
    ASSERT_EQ(::stat((m_downloads / "mode.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SaveFileCommand, RefusesNamesThatAreNotBareBeforeLookingForTheFolder) {
    // With no home folder, a lookup would answer "unknown path": the refusal must come first.
    use_downloads(framework::Error{"unknown path"});
    const struct {
        const char* name;
        const char* rejection;
    } cases[] = {
        {"", R"(not a bare file name: "")"},       {".", R"(not a bare file name: ".")"},
        {"..", R"(not a bare file name: "..")"},   {"../x", R"(not a bare file name: "../x")"},
        {"a/b", R"(not a bare file name: "a/b")"}, {"/tmp/x", R"(not a bare file name: "/tmp/x")"},
        {"x/", R"(not a bare file name: "x/")"},
    };
    for (const auto& c : cases) {
        const Answer answer = save({{"fileName", c.name}, {"content", {1}}});
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.value, c.rejection);
    }
    // Neither the download folder nor its parent, where ../x would have landed, may have gained a
    // file.
    EXPECT_TRUE(names_in(m_downloads).empty());
    EXPECT_FALSE(fs::exists(m_root / "x"));
}

TEST_F(SaveFileCommand, NamesThatOnlyLookOddAreWrittenAsSent) {
    // Three dots are an ordinary name, unlike one or two, and a backslash is no separator on this
    // platform. The tilde, $HOME and -rf would change meaning only in a shell or on a command
    // line, so they must arrive as plain characters.
    for (const char* name : {"...", " spaced name ", "back\\slash", "~", "$HOME", "-rf"}) {
        const Answer answer = save({{"fileName", name}, {"content", {'x'}}});
        ASSERT_TRUE(answer.resolved) << name << ": " << answer.value;
        EXPECT_EQ(answer.value, (m_downloads / name).string());
        EXPECT_EQ(read_file(m_downloads / name), "x");
    }
}

TEST_F(SaveFileCommand, ReportsFailuresWithTheirTextAndLeavesNothingBehind) {
    // A directory already holds the target name, so the file cannot take its place. The listing
    // afterwards must show that directory alone, without a partly written file beside it.
    fs::create_directory(m_downloads / "folder");
    const Answer onto_folder = save({{"fileName", "folder"}, {"content", {1}}});
    EXPECT_FALSE(onto_folder.resolved);
    EXPECT_EQ(onto_folder.value, "Is a directory (os error 21)");
    EXPECT_EQ(names_in(m_downloads), std::vector<std::string>{"folder"});

    // Linux file systems commonly limit a name to 255 bytes, so 300 letters pass the check for a
    // bare name and fail in the system call.
    const Answer too_long = save({{"fileName", std::string(300, 'n')}, {"content", {1}}});
    EXPECT_EQ(too_long.value, "File name too long (os error 36)");
    EXPECT_EQ(names_in(m_downloads), std::vector<std::string>{"folder"});

    // A NUL would end the path early in a system call and so name the file a; it must be refused,
    // not shortened.
    const Answer nul = save({{"fileName", std::string("a\0b", 3)}, {"content", {1}}});
    EXPECT_EQ(nul.value, "file name contained an unexpected NUL byte");

    // The folder is known but does not exist. The command must report that and not create it.
    use_downloads(m_root / "missing");
    const Answer no_folder = save({{"fileName", "a.txt"}, {"content", {1}}});
    EXPECT_EQ(no_folder.value, "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(m_root / "missing"));

    use_downloads(framework::Error{"unknown path"});
    EXPECT_EQ(save({{"fileName", "a.txt"}, {"content", {1}}}).value, "unknown path");
}

TEST_F(SaveFileCommand, TakesTheBinaryBodyBesideTheNameAsTheContent) {
    ThreadRuntime runtime;
    const CommandEnvironment environment{runtime, m_recorded.services()};
    // The values include 0 and bytes that are not UTF-8, so any detour of the body through text
    // would alter them.
    const framework::Bytes bytes{0, 255, 1, 254};
    const Answer answer = call_command(environment, "save_file", {{"fileName", "body.bin"}}, bytes);
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_EQ(read_file(m_downloads / "body.bin"), std::string("\0\xff\1\xfe", 4));

    // Bytes in place of the argument object are no arguments at all.
    const Answer raw = call_command(environment, "save_file", nullptr, bytes);
    EXPECT_EQ(raw.value, "invalid args `fileName` for command `save_file`: command save_file "
                         "expected a value for key fileName but the IPC call used a bytes payload");
}

// The write never runs, yet the page is still waiting for a reply. The call has to be rejected
// when its task is discarded, or it would stay open for good.
TEST_F(SaveFileCommand, AnswersWhenTheWriteTaskIsDroppedUnrun) {
    const Answer answer =
        save({{"fileName", "never.txt"}, {"content", {1}}}, ThreadRuntime::Mode::drop_blocking);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.value, "background task failed");
    EXPECT_FALSE(fs::exists(m_downloads / "never.txt"));
}

TEST_F(SaveFileCommand, PathThatIsNoUtf8IsAnsweredWithReplacementCharacters) {
    // The folder name holds a stray \xFF and ends in the first two bytes of a three-byte sequence.
    // Each becomes one replacement character in the answer, while the file itself is written under
    // the original bytes.
    const fs::path odd = m_root / "D\xFFwn\xE2\x82";
    fs::create_directories(odd);
    use_downloads(odd);
    const Answer answer = save({{"fileName", "f.txt"}, {"content", {1}}});
    ASSERT_TRUE(answer.resolved) << answer.value;
    EXPECT_EQ(answer.value, (m_root / "D\xEF\xBF\xBDwn\xEF\xBF\xBD/f.txt").string());
    EXPECT_EQ(read_file(odd / "f.txt"), "\1");
}

} // namespace
} // namespace lumvo::testing

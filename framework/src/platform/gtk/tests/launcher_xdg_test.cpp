/*
 * Tests that opening a target starts a detached launcher program, passes the target through
 * untouched and leaves no zombie behind. The fixture puts a shell script first on PATH; each run
 * of it records what it was given and then waits for a release file, so a test can inspect it
 * while it is alive. A test starts launchers, collects their folders with runs(), checks them and
 * ends with release_and_reap().
 */
#include "platform/gtk/desktop_services.hpp"
#include "ui_test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace framework::platform::gtk::testing {
namespace {

namespace fs = std::filesystem;

// Reads to the end of the stream instead of asking for the size, because files under /proc report
// a size of 0. A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Children of this process that have exited and were not reaped.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process folders have names made of digits alone; the other entries of /proc are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = read_file(entry.path() / "stat");
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // last ")" ends it. From "42 (a) b) Z 7" the scan below gets state Z and parent 7. A
        // process that vanished since the listing reads as empty text and is skipped.
        const std::size_t end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + end_of_name + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            ++zombies;
        }
    }
    return zombies;
}

// A launcher stand-in on PATH. Each run records, in a folder named after its process
// id, its argument, its own process id and session, where its standard streams lead,
// and "done" once the test lets it finish.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("lumvo-launcher-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since old run folders
        // would be counted as new ones.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "bin");
        fs::create_directories(m_folder / "runs");
        const fs::path stand_in = m_folder / "bin" / "lumvo-test-open";
        // The script fills "$run.tmp" and renames it as the last recording step, so a folder
        // without that suffix is complete. $$ is the script's own process id, and field 6 of its
        // stat line is the session id.
        std::ofstream(stand_in) << "#!/bin/sh\n"
                                   "run=\""
                                << (m_folder / "runs").string()
                                << "/$$\"\n"
                                   "mkdir \"$run.tmp\"\n"
                                   "printf '%s' \"$1\" > \"$run.tmp/argument\"\n"
                                   "echo $# > \"$run.tmp/count\"\n"
                                   "cut -d' ' -f6 /proc/$$/stat > \"$run.tmp/session\"\n"
                                   "streams=\"$(readlink /proc/$$/fd/0) "
                                   "$(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"\n"
                                   "echo \"$streams\" > \"$run.tmp/streams\"\n"
                                   "mv \"$run.tmp\" \"$run\"\n"
                                   "while [ ! -e \"$run/release\" ]; do sleep 0.02; done\n"
                                   "touch \"$run/done\"\n";
        // The script needs execute permission to be started. Its stream is already closed here,
        // which matters because Linux refuses to execute a file that is open for writing.
        fs::permissions(stand_in, fs::perms::owner_all);
        // The old PATH stays behind the new folder, since the script itself needs cut, readlink,
        // sleep and other tools from it.
        m_old_path = std::getenv("PATH");
        ::setenv("PATH", ((m_folder / "bin").string() + ":" + m_old_path).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_old_path.c_str(), 1);
        fs::remove_all(m_folder);
    }

    // The runs recorded so far, waiting until there are `count`.
    std::vector<fs::path> runs(std::size_t count) {
        std::vector<fs::path> found;
        pump_until([&] {
            // The list is rebuilt on each poll, or a run seen twice would count twice. The outcome
            // of the wait is not reported, so callers have to check what they received.
            found.clear();
            for (const auto& entry : fs::directory_iterator(m_folder / "runs")) {
                if (entry.path().extension() != ".tmp") {
                    found.push_back(entry.path());
                }
            }
            return found.size() >= count;
        });
        return found;
    }

    // Creating the release file ends the script's wait loop. The zombie count covers every child
    // of this process, so a test must pass in all the runs it started.
    void release_and_reap(const std::vector<fs::path>& started) {
        for (const auto& run : started) {
            std::ofstream(run / "release");
        }
        EXPECT_TRUE(pump_until([&] {
            for (const auto& run : started) {
                if (!fs::exists(run / "done")) {
                    return false;
                }
            }
            return zombie_children() == 0;
        })) << "a launcher was left unreaped";
    }

    fs::path m_folder;
    std::string m_old_path;
};

TEST_F(LauncherTest, StartsTheLauncherDetachedWithTheTargetAsItsOneArgument) {
    auto launcher = make_launcher("lumvo-test-open");
    // A shell would split or rewrite this text at its spaces, quotes, semicolon, variable,
    // wildcard and backticks. Getting it back unchanged, with an argument count of 1, shows that
    // no shell handled it.
    const std::string target = "/tmp/no such file 'q' \"d\"; $HOME * ~/x `id` -h";
    ASSERT_TRUE(launcher->open(target).has_value());

    const auto started = runs(1);
    ASSERT_EQ(started.size(), 1u);
    const fs::path run = started[0];
    // It was answered while the launcher still ran: the launcher waits for our release.
    EXPECT_FALSE(fs::exists(run / "done"));
    EXPECT_EQ(read_file(run / "argument"), target);
    EXPECT_EQ(read_file(run / "count"), "1\n");
    const std::string launcher_pid = run.filename().string();
    // A session leader's session id equals its process id, and the run folder is named after that
    // process id.
    EXPECT_EQ(read_file(run / "session"), launcher_pid + "\n") << "not a session leader";
    EXPECT_EQ(read_file(run / "streams"), "/dev/null /dev/null /dev/null\n");

    release_and_reap(started);
}

TEST_F(LauncherTest, EmptyTargetsAndSimultaneousCallsEachStartALauncher) {
    auto launcher = make_launcher("lumvo-test-open");
    // Kept in sorted order, with the empty string first, because the launchers may record in any
    // order and the arguments are sorted before they are compared.
    const std::vector<std::string> targets = {"", "/tmp/a", "/tmp/b"};
    std::vector<std::thread> callers;
    std::atomic<int> accepted = 0;
    for (const auto& target : targets) {
        // Each success adds 1 to the atomic counter, so three accepted calls give 3 whichever
        // thread finishes first.
        callers.emplace_back([&, target] { accepted += launcher->open(target).has_value(); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(accepted, 3);
    const auto started = runs(3);
    std::vector<std::string> arguments;
    for (const auto& run : started) {
        arguments.push_back(read_file(run / "argument"));
    }
    std::sort(arguments.begin(), arguments.end());
    EXPECT_EQ(arguments, targets);
    release_and_reap(started);
}

TEST_F(LauncherTest, FailsWithTheSystemTextWhenNothingCanBeStarted) {
    const fs::path not_executable = m_folder / "bin" / "lumvo-not-executable";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    // The three failures are a program missing from PATH, one without execute permission, and a
    // target that cannot be a C string. The explicit length 8 counts six characters, the NUL and
    // the "b"; without it the string would end at "/tmp/a".
    const struct {
        std::string program;
        std::string target;
        const char* failure;
    } cases[] = {
        {"lumvo-no-such-launcher", "/tmp/x", "No such file or directory (os error 2)"},
        {"lumvo-not-executable", "/tmp/x", "Permission denied (os error 13)"},
        {"lumvo-test-open", std::string("/tmp/a\0b", 8), "nul byte found in provided data"},
    };
    for (const auto& c : cases) {
        const auto opened = make_launcher(c.program)->open(c.target);
        ASSERT_FALSE(opened.has_value()) << c.program;
        EXPECT_EQ(opened.error().message, c.failure);
    }
    // The last case names a launcher that exists, so an empty folder also shows that the bad
    // target was refused before anything ran.
    EXPECT_TRUE(fs::is_empty(m_folder / "runs"));
}

TEST_F(LauncherTest, RevealOpensTheFolderWhenNoFileManagerAnswers) {
    auto launcher = make_launcher("lumvo-test-open");
    ASSERT_TRUE(launcher->reveal("/tmp/some folder/file.txt").has_value());
    const auto started = runs(1);
    ASSERT_EQ(started.size(), 1u);
    // The launcher is given the parent folder, not the file: "/tmp/some folder/file.txt" becomes
    // "/tmp/some folder".
    EXPECT_EQ(read_file(started[0] / "argument"), "/tmp/some folder");
    release_and_reap(started);
}

} // namespace
} // namespace framework::platform::gtk::testing

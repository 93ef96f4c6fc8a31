/*
 * Tests the facts read from the host: values in shell-style assignment files, the system version
 * and name, and the user's downloads folder. HostInfoTest gives each test a temporary folder for
 * made-up settings files, and ScopedEnvironment points HOME and XDG_CONFIG_HOME at test values for
 * one case at a time.
 */
#include "platform/gtk/desktop_services.hpp"
#include "services/shell_assignments.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace framework::platform::gtk::testing {
namespace {

namespace fs = std::filesystem;

TEST(ShellAssignments, ReadsValuesAsTheShellWould) {
    // The first line and the last both contain the text VERSION_ID, so a plain substring search
    // could answer 0 or 99 instead of 12.
    const std::string content = "# comment VERSION_ID=0\n"
                                "NAME=\"Debian GNU/Linux\"\n"
                                "VERSION_ID=\"12\"\n"
                                "  BARE=plain value\r\n"
                                "SINGLE='it''s $HOME'\n"
                                "ESCAPED=\"a \\\"quoted\\\" \\$word \\n\"\n"
                                "EMPTY=\n"
                                "TWICE=first\n"
                                "TWICE=second\n"
                                "VERSION_IDX=99\n";
    // SINGLE is two adjacent quoted pieces that join to "its $HOME" with the variable left alone.
    // In ESCAPED the backslash goes before a quote or a dollar sign but stays before n. BARE loses
    // its indentation and the carriage return, and the later TWICE wins. An empty value is "",
    // while an absent key is std::nullopt.
    const struct {
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"VERSION_ID", "12"},
        {"NAME", "Debian GNU/Linux"},
        {"BARE", "plain value"},
        {"SINGLE", "its $HOME"},
        {"ESCAPED", "a \"quoted\" $word \\n"},
        {"EMPTY", ""},
        {"TWICE", "second"},
        {"VERSION", std::nullopt},
        {"comment VERSION_ID", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_assignment(content, c.key), c.value) << c.key;
    }
}

class HostInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        m_folder = fs::temp_directory_path() / ("lumvo-host-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path file(const std::string& name, const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the path is handed out.
        std::ofstream(m_folder / name) << content;
        return m_folder / name;
    }
    fs::path m_folder;
};

TEST_F(HostInfoTest, VersionComesFromTheFirstOsReleaseFileThatExists) {
    const fs::path debian = file("debian", "NAME=\"Debian\"\nVERSION_ID=\"12\"\n");
    const fs::path rolling = file("rolling", "NAME=\"Rolling\"\nBUILD_ID=rolling\n");
    const fs::path missing = m_folder / "missing";
    EXPECT_EQ(make_host_info({debian})->os_version(), "12");
    EXPECT_EQ(make_host_info({missing, debian})->os_version(), "12");
    // The first file that exists decides, even without a VERSION_ID: the search does not go on to
    // the Debian file and its 12.
    EXPECT_EQ(make_host_info({rolling, debian})->os_version(), std::nullopt);
    EXPECT_EQ(make_host_info({missing})->os_version(), std::nullopt);
}

TEST_F(HostInfoTest, NameAndPlatformAreThisMachines) {
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    auto host = make_host_info();
    EXPECT_EQ(host->host_name(), std::string(system.nodename));
    EXPECT_EQ(host->platform(), "linux");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // A null value unsets the variable. The old value is copied before the change, since the
    // pointer from getenv may not survive it.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Newest first, so a name set twice ends with its oldest value: with A replaced by B and
        // then C, the saved list is A, B, and the loop restores B and then A.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(HostInfoTest, DownloadsFolderFollowsHomeAndTheUsersFolderSettings) {
    const fs::path config = m_folder / "config";
    fs::create_directories(config);
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid returns storage that a later call may overwrite.
    const std::string database_home = entry->pw_dir;

    // An empty HOME counts as unset, and both fall back to the home in the password database. A
    // configured folder is used if it is absolute or begins with $HOME as a whole name;
    // "$HOMEWORK/x" and "relative/dir" do not qualify, so the answer is Downloads under the home.
    const struct {
        const char* home;
        const char* user_dirs; // nullptr: no user-dirs.dirs file
        std::string downloads;
    } cases[] = {
        {"/Users/u", nullptr, "/Users/u/Downloads"},
        {"", nullptr, database_home + "/Downloads"},
        {nullptr, nullptr, database_home + "/Downloads"},
        {"/home/u", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "/home/u/Fetched"},
        {"/home/u", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n", "/srv/incoming"},
        {"/home/u", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/u"},
        {"/home/u", "XDG_DOWNLOAD_DIR=\"relative/dir\"\n", "/home/u/Downloads"},
        {"/home/u", "XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", "/home/u/Downloads"},
        {"/home/u", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " +
                     (c.user_dirs ? c.user_dirs : "(no file)"));
        // Without this, a case with no file would read the one left by the case before it.
        fs::remove(config / "user-dirs.dirs");
        if (c.user_dirs) {
            std::ofstream(config / "user-dirs.dirs") << c.user_dirs;
        }
        // Created inside the loop so that each case ends by restoring the real environment before
        // the next one starts.
        ScopedEnvironment environment;
        environment.set("HOME", c.home);
        environment.set("XDG_CONFIG_HOME", config.c_str());
        const auto downloads = make_user_folders()->downloads();
        ASSERT_TRUE(downloads.has_value()) << downloads.error().message;
        EXPECT_EQ(downloads.value().string(), c.downloads);
    }
}

} // namespace
} // namespace framework::platform::gtk::testing

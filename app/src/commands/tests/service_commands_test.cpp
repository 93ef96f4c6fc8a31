/*
 * Checks the commands that pass a request on to a desktop service: clipboard, notifications and
 * opening files. Each test calls a command by name and then looks at what the recorded service
 * received, or first sets the service up to fail and looks at the answer. Success is answered with
 * null, except for reading the clipboard, which answers its text. A service's own error text must
 * reach the page unchanged.
 */
#include "command_test_support.hpp"

#include <gtest/gtest.h>

namespace lumvo::testing {
namespace {

using framework::platform::headless::Notification;
using nlohmann::json;

class ServiceCommands : public ::testing::Test {
  protected:
    Answer call(const std::string& command, const json& args) {
        return call_command(m_environment, command, args);
    }

    // The order matters: the environment is built from the runtime and the services, so both must
    // be declared before it.
    ThreadRuntime m_runtime;
    RecordedServices m_recorded;
    CommandEnvironment m_environment{m_runtime, m_recorded.services()};
};

TEST_F(ServiceCommands, ClipboardTextTravelsUnchanged) {
    // Empty text, mixed line endings, trailing white space and multi-byte characters would each
    // expose trimming or conversion. Reading back after each copy covers both directions.
    for (const std::string text : {"", "  spaced\r\nlines \t", "caf\xC3\xA9 \xE2\x82\xAC"}) {
        const Answer copied = call("copy_to_clipboard", {{"text", text}});
        EXPECT_TRUE(copied.resolved);
        EXPECT_EQ(copied.value, nullptr);
        EXPECT_EQ(m_recorded.clipboard->text(), text);
        const Answer read = call("read_clipboard", json::object());
        EXPECT_TRUE(read.resolved);
        EXPECT_EQ(read.value, text);
    }
}

TEST_F(ServiceCommands, ClipboardFailuresReachThePageAsTheirOwnText) {
    // No text at all is an error, unlike the empty string, which the test above reads back as a
    // normal value.
    m_recorded.clipboard->set_text(std::nullopt);
    const Answer empty = call("read_clipboard", json::object());
    EXPECT_FALSE(empty.resolved);
    EXPECT_EQ(empty.value, "The clipboard contents were not available in the requested format "
                           "or the clipboard is empty.");

    // JSON strings have to be UTF-8, so clipboard bytes that are not become replacement
    // characters, one for each of the two bad bytes, and the read still succeeds.
    m_recorded.clipboard->set_text(std::string("ok\xFF\xFE!", 5));
    EXPECT_EQ(call("read_clipboard", json::object()).value, "ok\xEF\xBF\xBD\xEF\xBF\xBD!");

    const std::string unsupported =
        "The selected clipboard is not supported with the current system configuration.";
    m_recorded.clipboard->fail_with(unsupported);
    for (const auto& [command, args] :
         {std::pair{"read_clipboard", json::object()}, {"copy_to_clipboard", {{"text", "t"}}}}) {
        const Answer failed = call(command, args);
        EXPECT_FALSE(failed.resolved);
        EXPECT_EQ(failed.value, unsupported);
    }
}

TEST_F(ServiceCommands, NotificationCarriesTitleAndBodyOnly) {
    // The last entry carries an icon and a sound as well. They must be neither an error nor passed
    // on, so the expected record below has only two fields.
    const json calls[] = {
        {{"title", "Lumvo"}, {"body", "Sent"}},
        {{"title", ""}, {"body", ""}},
        {{"title", "Sign in failed"},
         {"body", "line one\nline two \xE2\x82\xAC"},
         {"icon", "x.png"},
         {"sound", "ping"}},
    };
    for (const auto& args : calls) {
        const Answer answer = call("show_notification", args);
        EXPECT_TRUE(answer.resolved);
        EXPECT_EQ(answer.value, nullptr);
    }
    // The whole list is compared, so a notification shown twice, left out or out of order fails
    // the test.
    EXPECT_EQ(m_recorded.notifier->shown(),
              (std::vector<Notification>{{"Lumvo", "Sent"},
                                         {"", ""},
                                         {"Sign in failed", "line one\nline two \xE2\x82\xAC"}}));

    m_recorded.notifier->fail_with("refused by the service");
    const Answer refused = call("show_notification", {{"title", "t"}, {"body", "b"}});
    EXPECT_FALSE(refused.resolved);
    EXPECT_EQ(refused.value, "refused by the service");
}

TEST_F(ServiceCommands, OpenFileHandsThePathOverCharacterForCharacter) {
    // None of these may be checked, resolved or expanded on the way: a missing file, an empty
    // path, quotes and shell characters, a relative path and one that looks like an option.
    const std::vector<std::string> paths = {
        "/tmp/does-not-exist.pdf", "", "a b 'c' \"d\"; $HOME * ~/x `id`", "relative/path", "-h"};
    for (const auto& path : paths) {
        const Answer answer = call("open_file", {{"path", path}});
        EXPECT_TRUE(answer.resolved);
        EXPECT_EQ(answer.value, nullptr);
    }
    // Each call is awaited before the next one starts, so the recorded order must equal the order
    // sent.
    EXPECT_EQ(m_recorded.launcher->opened(), paths);

    m_recorded.launcher->fail_with("No such file or directory (os error 2)");
    const Answer failed = call("open_file", {{"path", "/tmp/x"}});
    EXPECT_FALSE(failed.resolved);
    EXPECT_EQ(failed.value, "No such file or directory (os error 2)");
}

} // namespace
} // namespace lumvo::testing

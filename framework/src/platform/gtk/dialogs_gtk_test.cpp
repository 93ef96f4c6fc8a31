/*
 * Drives the dialogs end to end with one thread on each side. The test thread requests a dialog
 * and then pumps the GLib main loop in wait_for(), where the window is built and its response
 * handled; meanwhile answer_window() runs a shell that finds the window by its title and sends
 * keys. The callback fulfils a promise whose future ends the wait, and the shell's exit status
 * tells whether the keys were sent.
 */
#include "framework/plugins/testing/fakes.hpp"
#include "plugin_services_gtk.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <thread>

// The real GTK dialogs, answered the way a user would: keys typed into the window by
// xdotool under the test session's X server and window manager.

namespace framework::platform::gtk {
namespace {

namespace fs = std::filesystem;

// Types `keys` (xdotool commands) into the window titled `title` once it is shown.
std::future<int> answer_window(std::string title, std::vector<std::string> keys) {
    // std::system blocks, so it needs its own thread while the test thread keeps the main loop
    // turning. The search tries 200 times with 0.1 s between, about 20 s in all; if no window
    // appears, the closing -n test fails the chain and no key is sent. `title` goes into a
    // single-quoted regular expression, so it must hold no single quote.
    return std::async(std::launch::async, [title = std::move(title), keys = std::move(keys)] {
        // The search is repeated rather than left to --sync: it fails outright when some
        // other window vanishes while it looks.
        std::string command =
            "for i in $(seq 200); do id=$(xdotool search --onlyvisible --name '^" + title +
            "$' 2>/dev/null | head -n1); [ -n \"$id\" ] && break; sleep 0.1; "
            "done; [ -n \"$id\" ]";
        // Each step takes the focus back first: another test's window may have taken it.
        for (const auto& step : keys)
            command += " && sleep 0.3 && xdotool windowactivate --sync \"$id\" " + step;
        return std::system(command.c_str());
    });
}

// Gives nullopt after 20 seconds, so a dialog that never answers cannot hang the test. The
// iteration must not block, or the deadline would go unchecked; the short sleep keeps the loop
// from spinning.
template <typename T> std::optional<T> wait_for(std::future<T>& answer) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answer.get();
}

class GtkDialogsTest : public ::testing::Test {
  protected:
    // gtk_init_check reports a missing display where gtk_init would end the process, and a failed
    // ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }
    plugins::testing::TempDir dir;
    std::shared_ptr<Dialogs> dialogs = make_dialogs();
};

TEST_F(GtkDialogsTest, AnOpenDialogGivesThePathTheUserTyped) {
    auto file = dir.path() / "picked file.txt";
    std::ofstream(file) << "x";
    std::promise<Result<std::vector<fs::path>>> picked;
    auto future = picked.get_future();
    dialogs->pick({"Pick a test file", dir.path(), {}, false, false},
                  [&](auto paths) { picked.set_value(std::move(paths)); });
    // Ctrl+L opens the chooser's location entry; the quotes carry the space in the file name
    // through the shell.
    auto typed =
        answer_window("Pick a test file",
                      {"key ctrl+l", "type --delay 20 '" + file.string() + "'", "key Return"});
    auto result = wait_for(future);
    ASSERT_TRUE(result.has_value()) << "the dialog gave no answer";
    EXPECT_EQ(typed.get(), 0);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(result->value(), std::vector<fs::path>{file});
}

TEST_F(GtkDialogsTest, ASaveDialogGivesTheChosenPathAndEscapeCancels) {
    std::promise<Result<std::optional<fs::path>>> chosen;
    auto future = chosen.get_future();
    // The suggested file does not exist, so Return is enough and no overwrite question follows.
    // The expected path shows that both folder and name were taken from it.
    dialogs->choose_save_path(
        {"Save a test file", dir.path() / "suggested.txt", {{"Text", {"txt"}}}},
        [&](auto path) { chosen.set_value(std::move(path)); });
    auto typed = answer_window("Save a test file", {"key Return"});
    auto result = wait_for(future);
    ASSERT_TRUE(result.has_value()) << "the dialog gave no answer";
    EXPECT_EQ(typed.get(), 0);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(result->value(), std::optional<fs::path>(dir.path() / "suggested.txt"));

    std::promise<Result<std::optional<fs::path>>> cancelled;
    auto cancelled_future = cancelled.get_future();
    dialogs->choose_save_path({"Save another test file", std::nullopt, {}},
                              [&](auto path) { cancelled.set_value(std::move(path)); });
    auto escaped = answer_window("Save another test file", {"key Escape"});
    auto none = wait_for(cancelled_future);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(escaped.get(), 0);
    EXPECT_EQ(none->value(), std::nullopt);
}

TEST_F(GtkDialogsTest, AMessageDialogReportsThePressedButton) {
    struct Case {
        MessageButtons buttons;
        std::string key;
        std::string pressed;
    };
    // Escape presses no button, so the last two cases exercise the fallback for a closed dialog:
    // "No" for YesNo and "Cancel" for OkCancel.
    const Case cases[] = {{MessageButtons::Ok, "key Return", "Ok"},
                          {MessageButtons::YesNo, "key Escape", "No"},
                          {MessageButtons::OkCancel, "key Escape", "Cancel"}};
    int round = 0;
    for (const auto& c : cases) {
        // A title of its own per round keeps the search from finding an earlier round's window.
        auto title = "Lumvo test message " + std::to_string(++round);
        std::promise<Result<std::string>> pressed;
        auto future = pressed.get_future();
        dialogs->show_message({title, "Could not load devices: x", MessageKind::Error, c.buttons},
                              [&](auto button) { pressed.set_value(std::move(button)); });
        auto typed = answer_window(title, {c.key});
        auto result = wait_for(future);
        ASSERT_TRUE(result.has_value()) << title;
        EXPECT_EQ(typed.get(), 0);
        EXPECT_EQ(result->value(), c.pressed) << title;
    }
}

} // namespace
} // namespace framework::platform::gtk

/*
 * Checks the clipboard service against a real display, from a worker thread, from the UI thread
 * and across processes. The tests between programs spawn CLIPBOARD_PEER through ChildProcess, as
 * the reader of our text or as the owner of text or an image. The fixture's tests need a display,
 * while the last test needs there to be none.
 */
#include "child_process.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "ui_test_support.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#ifndef CLIPBOARD_PEER
#error "CLIPBOARD_PEER must name the peer program"
#endif

namespace framework::platform::gtk::testing {
namespace {

using ReadResult = Result<std::optional<std::string>>;

class GtkClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use m_clipboard
        // without a null check.
        if (gdk_display_get_default() == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        m_clipboard = make_clipboard();
    }

    ReadResult read_from_worker() {
        return on_worker([&] { return m_clipboard->read_text(); });
    }

    std::shared_ptr<Clipboard> m_clipboard;
};

TEST_F(GtkClipboardTest, TextWrittenFromAWorkerIsReadBackUnchanged) {
    // The cases cover outer whitespace with line breaks, multi-byte UTF-8 and the empty string.
    // Empty text has to come back as a present, empty string: std::nullopt would not compare equal
    // to it.
    for (const std::string text : {"  two\nlines\t ", "caf\xC3\xA9 \xE2\x82\xAC", ""}) {
        const auto written = on_worker([&] { return m_clipboard->write_text(text); });
        ASSERT_TRUE(written.has_value()) << written.error().message;
        const ReadResult read = read_from_worker();
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(read.value(), text);
    }
}

// The test thread is the marked UI thread, so a call that queued work for that thread and then
// blocked on it would hang here.
TEST_F(GtkClipboardTest, CallsFromTheUiThreadItselfWork) {
    ASSERT_TRUE(m_clipboard->write_text("from the UI thread").has_value());
    const ReadResult read = m_clipboard->read_text();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read.value(), "from the UI thread");
}

TEST_F(GtkClipboardTest, AnotherProgramReadsWhatWeWrote) {
    ASSERT_TRUE(on_worker([&] { return m_clipboard->write_text("for the peer\n!"); }).has_value());
    ChildProcess peer({CLIPBOARD_PEER, "read"});
    // We own the selection, so our main context has to answer while the peer asks.
    const std::string seen = on_worker([&] { return peer.read_all(); });
    // The peer exits with 3 when it finds no text, so 0 shows that it got some.
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(seen, "for the peer\n!");
}

TEST_F(GtkClipboardTest, WeReadWhatAnotherProgramWrote) {
    ChildProcess peer({CLIPBOARD_PEER, "write", " from \xE2\x82\xAC peer "});
    // The peer prints this line after claiming the clipboard; reading sooner could see the
    // previous owner's content. It stays the owner until the ChildProcess destructor closes its
    // input.
    ASSERT_EQ(on_worker([&] { return peer.read_line(); }), "ready");
    const ReadResult read = read_from_worker();
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read.value(), " from \xE2\x82\xAC peer ");
}

TEST_F(GtkClipboardTest, AClipboardWithoutTextHasNone) {
    ChildProcess peer({CLIPBOARD_PEER, "image"});
    ASSERT_EQ(on_worker([&] { return peer.read_line(); }), "ready");
    const ReadResult read = read_from_worker();
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // A clipboard without text is a successful read with no value, not an error.
    EXPECT_EQ(read.value(), std::nullopt);
}

TEST(GtkClipboardWithoutDisplay, EveryCallFailsWithTheUnsupportedText) {
    if (gdk_display_get_default() != nullptr) {
        GTEST_SKIP() << "an X display is open";
    }
    auto clipboard = make_clipboard();
    const char* text =
        "The selected clipboard is not supported with the current system configuration.";
    EXPECT_EQ(clipboard->read_text().error().message, text);
    EXPECT_EQ(clipboard->write_text("x").error().message, text);
}

} // namespace
} // namespace framework::platform::gtk::testing

/*
 * Runs the whole setup hook against a fake application that logs calls and keeps the tray options
 * it receives. The tests compare the log to prove the order of the steps and where an error ends
 * them, then call the stored tray and window handlers to prove what they are connected to.
 * Failures are injected by setting the fake's results before the hook runs.
 */
#include "setup_app.hpp"
#include "tray_shell_fakes.hpp"

#include <gtest/gtest.h>

namespace lumvo {
namespace {

using framework::platform::MenuEntry;
using framework::platform::MenuEvent;
using framework::platform::MouseButton;
using framework::platform::MouseButtonState;
using framework::platform::TrayIconEvent;
using testing::CallLog;
using testing::FakeApp;

// Stands in for the front end's logo; the fake decoder records what it is given.
const std::vector<std::uint8_t> tray_png{0x89, 'P', 'N', 'G', 1, 2, 3};

Result<void> run_setup(FakeApp& app) {
    return setup_app(app, tray_png);
}

TEST(SetupApp, BuildsTrayDockAndHandlersInOrder) {
    FakeApp app;
    app.add_window("main");
    app.add_window("receive");
    // A stored false is the one value that shows the Dock, so the true expected below cannot come
    // from the fallback.
    app.stored_tray_only = std::optional<nlohmann::json>{false};

    ASSERT_TRUE(run_setup(app).has_value());

    const CallLog expected{"app.decode_png",
                           "app.add_tray_icon",
                           "app.read_store_value(lumvo-auth.store.json,tray_only)",
                           "app.set_dock_visibility",
                           "app.window(main)",
                           "main.on_window_event",
                           "app.window(receive)",
                           "receive.on_window_event"};
    // Comparing the full log catches a missing, extra or reordered call alike.
    EXPECT_EQ(app.log, expected);
    EXPECT_EQ(app.decoded_bytes, tray_png);
    EXPECT_EQ(app.dock_visible, true);
}

TEST(SetupApp, TrayIconCarriesTheMenuAndTheDecodedImage) {
    FakeApp app;
    // No window was added, so the tray is built without the popover or the receive window.
    ASSERT_TRUE(run_setup(app).has_value());
    ASSERT_TRUE(app.tray.has_value());
    const auto& tray = *app.tray;

    EXPECT_EQ(tray.id, "main-tray");
    // These differ from the bytes in tray_png, so the tray must hold the decoder's output and not
    // its input.
    EXPECT_EQ(tray.icon.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(tray.icon_is_template);
    EXPECT_FALSE(tray.menu_on_left_click);
    ASSERT_EQ(tray.menu.size(), 3u);
    EXPECT_EQ(tray.menu[0].kind, MenuEntry::Kind::Item);
    EXPECT_EQ(tray.menu[0].id, "settings");
    EXPECT_EQ(tray.menu[0].text, "Settings...");
    EXPECT_EQ(tray.menu[1].kind, MenuEntry::Kind::Separator);
    EXPECT_EQ(tray.menu[2].kind, MenuEntry::Kind::Item);
    EXPECT_EQ(tray.menu[2].id, "quit");
    EXPECT_EQ(tray.menu[2].text, "Quit");
    // The separator at index 1 is left out, as only the two items can be chosen.
    for (const auto* item : {&tray.menu[0], &tray.menu[2]}) {
        EXPECT_TRUE(item->enabled);
        EXPECT_TRUE(item->accelerator.empty());
    }
}

TEST(SetupApp, TrayHandlersReachTheMenuAndThePopover) {
    FakeApp app;
    auto& popover = app.add_window("main");
    ASSERT_TRUE(run_setup(app).has_value());
    ASSERT_TRUE(app.tray.has_value());

    TrayIconEvent left_release;
    left_release.button = MouseButton::Left;
    left_release.button_state = MouseButtonState::Released;
    // The hook creates its guard on the real steady clock, so the check after the focus loss
    // relies on that event arriving within 500 ms of this call.
    app.tray->on_icon_event(left_release);
    EXPECT_TRUE(popover.visible.value());

    // The click armed the guard that the popover's own handler consults, so the focus
    // loss that follows at once does not hide it.
    popover.deliver(WindowEvent{WindowEvent::Kind::Unfocused, {}});
    EXPECT_TRUE(popover.visible.value());

    app.tray->on_menu_event(MenuEvent{"quit"});
    EXPECT_EQ(app.exit_code, 0);
}

TEST(SetupApp, ReceiveWindowHandlerHidesOnClose) {
    FakeApp app;
    auto& receive = app.add_window("receive");
    // Shown beforehand, so that the hidden state at the end must come from the handler.
    receive.visible = true;
    ASSERT_TRUE(run_setup(app).has_value());

    bool prevented = false;
    // The callback records that the handler asked to stop the close; hiding alone would not be
    // enough for the window to be reused.
    receive.deliver(WindowEvent{WindowEvent::Kind::CloseRequested, [&] { prevented = true; }});

    EXPECT_TRUE(prevented);
    EXPECT_FALSE(receive.visible.value());
}

TEST(SetupApp, MissingWindowsGetNoHandlersAndStartUpSucceeds) {
    FakeApp app;
    app.add_window("settings");
    ASSERT_TRUE(run_setup(app).has_value());
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "settings.on_window_event"), 0);
    // Both lookups still take place when the windows are absent, and the one for the receive
    // window is the last call.
    EXPECT_EQ(app.log.back(), "app.window(receive)");
}

// Two failures are combined here: the unreadable store turns into a request to hide the Dock, and
// the refusal of that request is ignored.
TEST(SetupApp, DockFailuresNeverStopStartUp) {
    FakeApp app;
    app.add_window("main");
    app.stored_tray_only = framework::make_error("store cannot be opened");
    app.dock_result = framework::make_error("no dock");

    ASSERT_TRUE(run_setup(app).has_value());
    EXPECT_EQ(app.dock_visible, false);
    EXPECT_EQ(app.log.back(), "app.window(receive)");
}

TEST(SetupApp, UndecodableIconStopsStartUpBeforeTheTray) {
    FakeApp app;
    app.add_window("main");
    app.decoded = framework::make_error("bad png");

    const auto result = run_setup(app);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to decode embedded tray icon");
    // Nothing follows the decode in the log, so no tray, store or window was touched.
    EXPECT_EQ(app.log, (CallLog{"app.decode_png"}));
}

TEST(SetupApp, TrayFailureIsTheHooksErrorAndStopsTheRest) {
    FakeApp app;
    app.add_window("main");
    app.tray_result = framework::make_error("no status area");

    const auto result = run_setup(app);

    ASSERT_FALSE(result.has_value());
    // The tray's own message comes through, unlike the decoder's, which the hook replaces with a
    // fixed text.
    EXPECT_EQ(result.error().message, "no status area");
    EXPECT_EQ(app.log, (CallLog{"app.decode_png", "app.add_tray_icon"}));
}

} // namespace
} // namespace lumvo

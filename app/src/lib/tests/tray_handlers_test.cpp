#include "tray_handlers.hpp"
#include "tray_shell_fakes.hpp"

#include <gtest/gtest.h>

namespace lumvo {
namespace {

using framework::platform::MenuEvent;
using framework::platform::MouseButton;
using framework::platform::MouseButtonState;
using framework::platform::PhysicalPosition;
using framework::platform::TrayIconEvent;
using framework::platform::TrayIconEventKind;
using testing::CallLog;
using testing::FakeApp;
using testing::ManualClock;

TrayIconEvent click(MouseButton button, MouseButtonState state,
                    TrayIconEventKind kind = TrayIconEventKind::Click) {
    TrayIconEvent event;
    event.kind = kind;
    event.icon_id = "main-tray";
    event.button = button;
    event.button_state = state;
    event.icon_rect = {PhysicalPosition{1500, 0}, PhysicalSize{44, 48}};
    return event;
}

const TrayIconEvent left_release = click(MouseButton::Left, MouseButtonState::Released);

struct IgnoredEvent {
    const char* name;
    TrayIconEvent event;
};
void PrintTo(const IgnoredEvent& c, std::ostream* os) {
    *os << c.name;
}

class TrayIconIgnores : public ::testing::TestWithParam<IgnoredEvent> {};

TEST_P(TrayIconIgnores, EverythingButALeftRelease) {
    FakeApp app;
    app.add_window("main");
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());

    handle_tray_icon_event(app, guard, GetParam().event);

    EXPECT_TRUE(app.log.empty()) << app.log.front();
    EXPECT_FALSE(guard.suppresses_blur());
}

INSTANTIATE_TEST_SUITE_P(
    Events, TrayIconIgnores,
    ::testing::Values(
        IgnoredEvent{"left_press", click(MouseButton::Left, MouseButtonState::Pressed)},
        IgnoredEvent{"right_release", click(MouseButton::Right, MouseButtonState::Released)},
        IgnoredEvent{"right_press", click(MouseButton::Right, MouseButtonState::Pressed)},
        IgnoredEvent{"middle_release", click(MouseButton::Middle, MouseButtonState::Released)},
        IgnoredEvent{"double_click", click(MouseButton::Left, MouseButtonState::Released,
                                           TrayIconEventKind::DoubleClick)},
        IgnoredEvent{"enter", click(MouseButton::Left, MouseButtonState::Released,
                                    TrayIconEventKind::Enter)},
        IgnoredEvent{"move",
                     click(MouseButton::Left, MouseButtonState::Released, TrayIconEventKind::Move)},
        IgnoredEvent{"leave", click(MouseButton::Left, MouseButtonState::Released,
                                    TrayIconEventKind::Leave)}),
    testing::CaseName{});

TEST(TrayIconClick, OpensAHiddenPopoverBelowTheIconAndFocusesIt) {
    FakeApp app;
    auto& popover = app.add_window("main");
    popover.work_area = std::optional<WorkArea>{WorkArea{{0, 50}, {2880, 1750}}};
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());

    handle_tray_icon_event(app, guard, left_release);

    const CallLog expected{"app.window(main)",
                           "main.is_visible",
                           "main.scale_factor",
                           "main.outer_size",
                           "main.monitor_work_area_at",
                           "main.set_outer_position",
                           "main.show",
                           "main.set_focus"};
    EXPECT_EQ(app.log, expected);
    ASSERT_TRUE(popover.position.has_value());
    EXPECT_EQ(popover.position->x, 1162);
    EXPECT_EQ(popover.position->y, 52);
    EXPECT_TRUE(guard.suppresses_blur());
}

TEST(TrayIconClick, HidesAVisiblePopoverWithoutTouchingTheGuard) {
    FakeApp app;
    auto& popover = app.add_window("main");
    popover.visible = true;
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());

    handle_tray_icon_event(app, guard, left_release);

    const CallLog expected{"app.window(main)", "main.is_visible", "main.hide"};
    EXPECT_EQ(app.log, expected);
    EXPECT_FALSE(guard.suppresses_blur());
}

TEST(TrayIconClick, TwoClicksToggleThePopover) {
    FakeApp app;
    auto& popover = app.add_window("main");
    PopoverBlurGuard guard;

    handle_tray_icon_event(app, guard, left_release);
    EXPECT_TRUE(popover.visible.value());
    handle_tray_icon_event(app, guard, left_release);
    EXPECT_FALSE(popover.visible.value());
}

TEST(TrayIconClick, UnanswerableVisibilityCountsAsHidden) {
    FakeApp app;
    auto& popover = app.add_window("main");
    popover.visible = framework::make_error("gone");
    PopoverBlurGuard guard;

    handle_tray_icon_event(app, guard, left_release);

    EXPECT_TRUE(popover.position.has_value());
    EXPECT_EQ(app.log.back(), "main.set_focus");
}

TEST(TrayIconClick, UnreadableSizeStillShowsAndFocusesWhereThePopoverWas) {
    FakeApp app;
    auto& popover = app.add_window("main");
    popover.size = framework::make_error("size unknown");
    PopoverBlurGuard guard;

    handle_tray_icon_event(app, guard, left_release);

    EXPECT_FALSE(popover.position.has_value());
    const CallLog tail(app.log.end() - 2, app.log.end());
    EXPECT_EQ(tail, (CallLog{"main.show", "main.set_focus"}));
}

TEST(TrayIconClick, FailedShowStillAsksForFocus) {
    FakeApp app;
    auto& popover = app.add_window("main");
    popover.fail_show = true;
    PopoverBlurGuard guard;

    handle_tray_icon_event(app, guard, left_release);

    EXPECT_EQ(app.log.back(), "main.set_focus");
}

TEST(TrayIconClick, WithoutAPopoverNothingHappens) {
    FakeApp app;
    app.add_window("settings");
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());

    handle_tray_icon_event(app, guard, left_release);

    EXPECT_EQ(app.log, (CallLog{"app.window(main)"}));
    EXPECT_FALSE(guard.suppresses_blur());
}

TEST(TrayMenu, QuitExitsWithZeroWhateverIsOpen) {
    FakeApp app;
    app.add_window("main").visible = true;
    app.add_window("settings").visible = true;

    handle_tray_menu_event(app, MenuEvent{"quit"});

    ASSERT_TRUE(app.exit_code.has_value());
    EXPECT_EQ(*app.exit_code, 0);
}

TEST(TrayMenu, SettingsShowsThenFocusesTheSettingsWindow) {
    for (const bool already_visible : {false, true}) {
        FakeApp app;
        auto& settings = app.add_window("settings");
        settings.visible = already_visible;

        handle_tray_menu_event(app, MenuEvent{"settings"});

        EXPECT_EQ(app.log,
                  (CallLog{"app.window(settings)", "settings.show", "settings.set_focus"}));
        EXPECT_TRUE(settings.visible.value());
    }
}

TEST(TrayMenu, FailedShowOfSettingsStillFocuses) {
    FakeApp app;
    app.add_window("settings").fail_show = true;

    handle_tray_menu_event(app, MenuEvent{"settings"});

    EXPECT_EQ(app.log.back(), "settings.set_focus");
}

TEST(TrayMenu, MissingSettingsWindowAndUnknownIdsDoNothing) {
    FakeApp without_settings;
    handle_tray_menu_event(without_settings, MenuEvent{"settings"});
    EXPECT_EQ(without_settings.log, (CallLog{"app.window(settings)"}));

    // Ids are compared as exact text.
    for (const char* id : {"Quit", "quit ", "Settings...", "SETTINGS", "", "main-tray"}) {
        FakeApp app;
        app.add_window("settings");
        handle_tray_menu_event(app, MenuEvent{id});
        EXPECT_TRUE(app.log.empty()) << id;
        EXPECT_FALSE(app.exit_code.has_value()) << id;
    }
}

} // namespace
} // namespace lumvo

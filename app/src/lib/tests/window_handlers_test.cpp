#include "tray_shell_fakes.hpp"
#include "window_handlers.hpp"

#include <gtest/gtest.h>

namespace lumvo {
namespace {

using namespace std::chrono_literals;
using testing::CallLog;
using testing::FakeWindow;
using testing::ManualClock;

const WindowEvent unfocused{WindowEvent::Kind::Unfocused, {}};

struct BlurCase {
    const char* name;
    std::optional<std::chrono::milliseconds> opened_before; // nullopt: never opened by a click
    bool hidden;
};
void PrintTo(const BlurCase& c, std::ostream* os) {
    *os << c.name;
}

class PopoverBlur : public ::testing::TestWithParam<BlurCase> {};

TEST_P(PopoverBlur, HidesOnlyOutsideTheGuardPeriod) {
    const BlurCase& c = GetParam();
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());
    if (c.opened_before) {
        guard.arm();
        clock.now += *c.opened_before;
    }
    CallLog log;
    FakeWindow popover("main", log);
    popover.visible = true;

    handle_main_window_event(popover, guard, unfocused);

    EXPECT_EQ(!popover.visible.value(), c.hidden);
}

INSTANTIATE_TEST_SUITE_P(Timing, PopoverBlur,
                         ::testing::Values(BlurCase{"right_after_the_click", 0ms, false},
                                           BlurCase{"at_200ms", 200ms, false},
                                           BlurCase{"at_499ms", 499ms, false},
                                           BlurCase{"at_500ms", 500ms, true},
                                           BlurCase{"at_2s", 2000ms, true},
                                           BlurCase{"never_opened_by_a_click", std::nullopt, true}),
                         testing::CaseName{});

TEST(PopoverBlurGuard, ExpiredDeadlineStaysExpiredAndANewClickRearmsIt) {
    ManualClock clock;
    PopoverBlurGuard guard(clock.source());
    guard.arm();
    clock.now += 600ms;
    EXPECT_FALSE(guard.suppresses_blur());
    EXPECT_FALSE(guard.suppresses_blur());

    guard.arm();
    clock.now += 100ms;
    EXPECT_TRUE(guard.suppresses_blur());
}

TEST(PopoverEvents, OnlyAFocusLossHidesThePopover) {
    for (const auto kind :
         {WindowEvent::Kind::Focused, WindowEvent::Kind::Moved, WindowEvent::Kind::Resized,
          WindowEvent::Kind::CloseRequested, WindowEvent::Kind::Other}) {
        PopoverBlurGuard guard;
        CallLog log;
        FakeWindow popover("main", log);
        popover.visible = true;
        bool prevented = false;

        handle_main_window_event(popover, guard, WindowEvent{kind, [&] { prevented = true; }});

        EXPECT_TRUE(log.empty()) << static_cast<int>(kind);
        EXPECT_FALSE(prevented);
    }
}

TEST(ReceiveEvents, CloseRequestIsRefusedAndTheWindowHidden) {
    CallLog log;
    FakeWindow receive("receive", log);
    receive.visible = true;
    bool prevented = false;

    handle_receive_window_event(
        receive, WindowEvent{WindowEvent::Kind::CloseRequested, [&] { prevented = true; }});

    EXPECT_TRUE(prevented);
    EXPECT_EQ(log, (CallLog{"receive.hide"}));
    EXPECT_FALSE(receive.visible.value());
}

TEST(ReceiveEvents, OtherEventsAreIgnored) {
    for (const auto kind :
         {WindowEvent::Kind::Focused, WindowEvent::Kind::Unfocused, WindowEvent::Kind::Moved,
          WindowEvent::Kind::Resized, WindowEvent::Kind::Other}) {
        CallLog log;
        FakeWindow receive("receive", log);
        bool prevented = false;

        handle_receive_window_event(receive, WindowEvent{kind, [&] { prevented = true; }});

        EXPECT_TRUE(log.empty()) << static_cast<int>(kind);
        EXPECT_FALSE(prevented);
    }
}

} // namespace
} // namespace lumvo

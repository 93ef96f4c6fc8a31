/*
 * Checks where the popover lands by running the placement on a fake window and reading the
 * position it recorded. One table varies the icon rectangle, scale factor, popover size and
 * monitor result, and a single parameterised body runs every row. With a 44 by 48 icon and a 720
 * by 1290 popover the raw target is the icon's x + 22 - 360 and its y + 48 + 4, which a work area,
 * if there is one, then limits. Separate tests cover the point used for the monitor lookup and the
 * errors that placement returns.
 */
#include "popover_placement.hpp"
#include "tray_shell_fakes.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace lumvo {
namespace {

using framework::platform::LogicalPosition;
using framework::platform::LogicalSize;
using framework::platform::ScreenRect;
using testing::CallLog;
using testing::FakeWindow;

// A coordinate of 1e12 first saturates to this maximum. The x sum then subtracts 338 and ends
// below it, while the y sum adds 52, passes the 32-bit range and saturates a second time.
constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
// The mirror case: from this minimum the x sum would go 338 lower and is held here, while y has
// room to rise by 48 + 4 and ends 52 above it.
constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
// Not-a-number compares false with everything, so it would slip past both saturation limits and
// reach the integer cast, which is undefined for it. The rows using it prove that it is turned
// into 0 first.
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

// The area starts at y 50, not 0. For a 720 by 1290 popover it allows x from 0 to 2880 - 720 =
// 2160 and y from 50 to 50 + 1750 - 1290 = 510, the limits that appear in many expected values
// below.
const WorkArea wide_screen{{0, 50}, {2880, 1750}};

// Builds a rectangle whose position and size are both already physical, so the conversion returns
// them unchanged whatever the scale factor is.
ScreenRect physical(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    return {PhysicalPosition{x, y}, PhysicalSize{w, h}};
}
// Builds a rectangle that goes through scaling and rounding. At scale 2, x 750 and size 22 by 24
// become 1500 and 44 by 48, which must give the same target as the physical rectangle with those
// values. Only this form can carry fractions, not-a-number and values beyond 32 bits.
ScreenRect logical(double x, double y, double w, double h) {
    return {LogicalPosition{x, y}, LogicalSize{w, h}};
}

// The rows are brace lists without member names, so the order of the members here is part of the
// table. Moving or inserting one means changing every row.
struct PlacementCase {
    const char* name;
    ScreenRect icon;
    // May hold an error, which placement replaces by 1.0. The row for it uses a logical rectangle,
    // since a physical one would give the same answer for any scale.
    Result<double> scale = 1.0;
    // Rows with 3000 in width or 2000 in height exceed the work area. The upper limit would then
    // be 2880 - 3000 = -120 or 50 + 1750 - 2000 = -200, below the lower one, so the popover must
    // stick to the area's start at 0 or 50.
    PhysicalSize popover{720, 1290};
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

    // Three outcomes matter: a work area to clamp into, a successful lookup that found no monitor,
    // and a failed lookup. The last two must both leave the computed position as it is.
    Result<std::optional<WorkArea>> monitor = std::optional<WorkArea>{wide_screen};
    // The top left corner in physical pixels. Without a work area it may be negative or off the
    // screen: an icon at (5000, -100) gives 5000 + 22 - 360 = 4662 and -100 + 48 + 4 = -48.
    PhysicalPosition expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Each row gets its own log and fake window, so no position or call carries over from another row.
TEST_P(Placement, MovesThePopoverToTheExpectedPosition) {
    const PlacementCase& c = GetParam();
    CallLog log;
    FakeWindow popover("main", log);
    popover.scale = c.scale;
    popover.size = c.popover;
    popover.work_area = c.monitor;

    // Success is required even in the rows with a failed scale factor or monitor lookup, because
    // placement has a fallback for both.
    ASSERT_TRUE(position_main_window_below_tray_icon(popover, c.icon).has_value());
    // This has to stop the test when nothing was recorded, since the next lines dereference the
    // optional.
    ASSERT_TRUE(popover.position.has_value());
    EXPECT_EQ(popover.position->x, c.expected.x);
    EXPECT_EQ(popover.position->y, c.expected.y);
    // Placement moves the window and does nothing else.
    EXPECT_FALSE(popover.visible.value());
    // A show that was undone before the return would leave the flag false, so the log is checked
    // as well.
    EXPECT_EQ(std::count(log.begin(), log.end(), "main.show"), 0);
}

// The first row is the plain sum: 1500 + 22 - 360 = 1162 and 0 + 48 + 4 = 52. Moving the icon to
// 2800 gives 2462, cut to 2160, and moving it to 10 gives -328, raised to 0. On the second monitor
// the limits include its origin: 5700 gives 5362, cut to 2880 + 2880 - 720 = 5040. An icon size of
// 1e12 saturates to 4294967295, whose integer half is 2147483647, so x is that minus 360. A
// negative size saturates to 0, leaving 1500 - 360 = 1140 and the gap of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(PlacementCase{"worked_example",
                                    physical(1500, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 52}},
                      PlacementCase{"right_edge_stops_at_work_area",
                                    physical(2800, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {2160, 52}},
                      PlacementCase{"left_edge_raised_to_work_area",
                                    physical(10, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {0, 52}},
                      PlacementCase{"work_area_below_a_taller_menu_bar",
                                    physical(1500, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{WorkArea{{0, 74}, {2880, 1726}}},
                                    {1162, 74}},
                      PlacementCase{"wider_than_work_area_sticks_to_its_left_edge",
                                    physical(1500, 0, 44, 48),
                                    1.0,
                                    {3000, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {0, 52}},
                      PlacementCase{"taller_than_work_area_sticks_to_its_top_edge",
                                    physical(1500, 600, 44, 48),
                                    1.0,
                                    {720, 2000},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 50}},
                      PlacementCase{"bottom_panel_pushes_the_popover_up",
                                    physical(1500, 1760, 44, 40),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 510}},
                      PlacementCase{"second_monitor_clamps_to_its_own_area",
                                    physical(5700, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{WorkArea{{2880, 30}, {2880, 1770}}},
                                    {5040, 52}},
                      PlacementCase{"no_monitor_under_the_icon_keeps_the_computed_position",
                                    physical(5000, -100, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {4662, -48}},
                      PlacementCase{"failed_monitor_lookup_keeps_the_computed_position",
                                    physical(2800, 0, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    framework::make_error("no screen"),
                                    {2462, 52}},
                      PlacementCase{"odd_sizes_halve_by_integer_division",
                                    physical(1500, 0, 45, 48),
                                    1.0,
                                    {721, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 52}},
                      PlacementCase{"logical_rect_is_scaled",
                                    logical(750, 0, 22, 24),
                                    2.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 52}},
                      PlacementCase{"physical_rect_is_not_scaled",
                                    physical(1500, 0, 44, 48),
                                    2.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 52}},
                      PlacementCase{"failed_scale_factor_counts_as_one",
                                    logical(1500, 0, 44, 48),
                                    framework::make_error("no scale"),
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {1162, 52}},
                      // 1500.5 and 47.5 round away from zero (to 1501 and 48), not to even.
                      PlacementCase{"halves_round_away_from_zero",
                                    logical(1500.5, 0, 44, 47.5),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {1163, 52}},
                      PlacementCase{"negative_halves_round_away_from_zero",
                                    logical(-0.5, -2.5, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {-339, 49}},
                      PlacementCase{"nan_position_becomes_zero",
                                    logical(nan, nan, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {-338, 52}},
                      PlacementCase{"nan_size_becomes_zero",
                                    logical(1500, 0, nan, nan),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {1140, 4}},
                      PlacementCase{"nan_scale_factor_makes_every_logical_value_zero",
                                    logical(1500, 0, 44, 48),
                                    nan,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {-360, 4}},
                      PlacementCase{"huge_position_saturates",
                                    logical(1e12, 1e12, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {i32_max - 338, i32_max}},
                      PlacementCase{"huge_negative_position_saturates",
                                    logical(-1e12, -1e12, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {i32_min, i32_min + 52}},
                      PlacementCase{"huge_size_saturates",
                                    logical(0, 0, 1e12, 1e12),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {2147483647 - 360, i32_max}},
                      PlacementCase{"negative_size_becomes_zero",
                                    logical(1500, 0, -44, -48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{},
                                    {1140, 4}},
                      PlacementCase{"saturated_position_is_still_clamped",
                                    logical(1e12, 1e12, 44, 48),
                                    1.0,
                                    {720, 1290},
                                    std::optional<WorkArea>{wide_screen},
                                    {2160, 510}}),
    testing::CaseName{});

// The lookup point is computed in floating point, apart from the integer halving used for the
// position. The odd icon size makes the difference visible.
TEST(PlacementLookup, AsksForTheMonitorAtTheIconCentre) {
    CallLog log;
    FakeWindow popover("main", log);
    ASSERT_TRUE(
        position_main_window_below_tray_icon(popover, physical(1500, 0, 45, 47)).has_value());
    ASSERT_TRUE(popover.monitor_query.has_value());
    // 1500 + 45 * 0.5 = 1522.5, where integer halving would give 1522.
    EXPECT_DOUBLE_EQ(popover.monitor_query->first, 1522.5);
    EXPECT_DOUBLE_EQ(popover.monitor_query->second, 23.5);
}

// The size is needed to centre the popover and has no fallback, so the error must come back
// unchanged and before any move.
TEST(PlacementFailures, UnreadableSizeLeavesTheWindowWhereItIs) {
    CallLog log;
    FakeWindow popover("main", log);
    popover.size = framework::make_error("size unknown");
    const auto placed = position_main_window_below_tray_icon(popover, physical(1500, 0, 44, 48));
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().message, "size unknown");
    // The fake starts without a position, so an empty one shows that no move was recorded.
    EXPECT_FALSE(popover.position.has_value());
}

// The move is the last step and its result is the result of the whole call, so a refusal must not
// be swallowed.
TEST(PlacementFailures, RefusedMoveIsReturned) {
    CallLog log;
    FakeWindow popover("main", log);
    popover.fail_set_position = true;
    const auto placed = position_main_window_below_tray_icon(popover, physical(1500, 0, 44, 48));
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().message, "move refused");
}

} // namespace
} // namespace lumvo

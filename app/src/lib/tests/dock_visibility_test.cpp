/*
 * Runs the Dock decision over a table of stored values. Only the JSON boolean false shows the
 * Dock; a missing, differently typed or unreadable value hides it.
 */
#include "dock_visibility.hpp"
#include "tray_shell_fakes.hpp"

#include <gtest/gtest.h>

namespace lumvo {
namespace {

using nlohmann::json;
using Stored = framework::Result<std::optional<json>>;

struct DockCase {
    const char* name;
    // Holds one of three outcomes: a failed read, a read that found no value, or a JSON value,
    // which may itself be null.
    Stored stored;
    bool dock_visible;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name when a case fails.
void PrintTo(const DockCase& c, std::ostream* os) {
    *os << c.name;
}

class DockDecision : public ::testing::TestWithParam<DockCase> {};

TEST_P(DockDecision, ShowsTheDockOnlyForAStoredFalse) {
    EXPECT_EQ(dock_visible_for_stored_tray_only(GetParam().stored), GetParam().dock_visible);
}

// The text "false", 0 and null would pass for false in a loose comparison, so these rows pin the
// check to the boolean type.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, DockDecision,
    ::testing::Values(DockCase{"false", std::optional<json>{false}, true},
                      DockCase{"missing", std::optional<json>{}, false},
                      DockCase{"true", std::optional<json>{true}, false},
                      DockCase{"text_false", std::optional<json>{"false"}, false},
                      DockCase{"zero", std::optional<json>{0}, false},
                      DockCase{"null", std::optional<json>{json(nullptr)}, false},
                      DockCase{"empty_object", std::optional<json>{json::object()}, false},
                      DockCase{"array_of_false", std::optional<json>{json::array({false})}, false},
                      DockCase{"unreadable_store", framework::make_error("cannot open"), false}),
    testing::CaseName{});

} // namespace
} // namespace lumvo

#include "notification_sink.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "ui_test_support.hpp"

#include <gtest/gtest.h>

namespace framework::platform::gtk::testing {
namespace {

// Runs before the sink exists: with nobody to show it, the notification is lost, and
// that is not the caller's failure.
TEST(DbusNotifier, AcceptsEvenWhenNoServerShowsIt) {
    auto notifier = make_notifier("dev.lumvo.desktop");
    EXPECT_TRUE(notifier->show("Lumvo", "nobody listens").has_value());
}

TEST(DbusNotifier, ServerReceivesTitleAndBodyAndNothingElse) {
    NotificationSink sink;
    ASSERT_TRUE(sink.start());
    auto notifier = make_notifier("dev.lumvo.desktop");

    // From the UI thread, which also serves the sink: had `show` waited for the
    // server's answer, this would never return.
    ASSERT_TRUE(notifier->show("Lumvo", "Sent").has_value());
    // From a worker, twice in quick succession.
    const auto shown = on_worker([&] {
        return notifier->show("", "").has_value() &&
               notifier->show("Sign in failed", "line one\nline two \xE2\x82\xAC <b>&</b>")
                   .has_value();
    });
    EXPECT_TRUE(shown);
    ASSERT_TRUE(pump_until([&] { return sink.calls().size() == 3; }));

    const std::pair<std::string, std::string> expected[] = {
        {"Lumvo", "Sent"},
        {"", ""},
        {"Sign in failed", "line one\nline two \xE2\x82\xAC <b>&</b>"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& call = sink.calls()[i];
        EXPECT_EQ(call.summary, expected[i].first);
        EXPECT_EQ(call.body, expected[i].second);
        EXPECT_EQ(call.app_name, "dev.lumvo.desktop");
        EXPECT_EQ(call.replaces_id, 0u);
        EXPECT_EQ(call.app_icon, "");
        EXPECT_TRUE(call.actions.empty());
        EXPECT_EQ(call.hint_count, 0u);
        EXPECT_EQ(call.expire_timeout, -1);
    }
}

} // namespace
} // namespace framework::platform::gtk::testing

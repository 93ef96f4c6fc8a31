/*
 * Covers windows as pages and native code see them: creation, commands, closing, focus, file
 * drops, navigation and monitor lookup. Page actions go through plugin commands, and platform
 * events are simulated by calling the observer that the back end recorded for a window. The
 * outcome is read from the recorded window state, the scripts run in the page, or the native
 * handlers. Handles and recorded state are compared after closing, since a handle can outlive its
 * window.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

TEST(Windows, APageCreatesAWindowAndGetsExactlyOneAnswer) {
    TestApp app;
    auto created = app.call("main", "plugin:webview|create_webview_window",
                            {{"options",
                              {{"label", "auth"},
                               {"url", "https://example.com/login"},
                               {"title", "Sign in"},
                               {"width", 480},
                               {"height", 720},
                               {"minWidth", 360},
                               {"minHeight", 480},
                               {"center", true}}}});
    ASSERT_TRUE(app.settle(created));
    // Gives a second answer time to arrive before the count is taken.
    app.backend().drain();
    ASSERT_EQ(created->size(), 1u);
    EXPECT_EQ(created->text(0), "null");
    auto* record = app.backend().record("auth");
    // Stops the test here if the window was not made, as the lines below dereference the record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->config.url, "https://example.com/login");
    // The page writes `minWidth` in the options; it must arrive in the field of the native
    // configuration.
    EXPECT_EQ(record->config.min_width, 360);
    EXPECT_TRUE(record->config.center);

    auto duplicate = app.call("main", "plugin:webview|create_webview_window",
                              {{"options", {{"label", "auth"}}}});
    ASSERT_TRUE(app.settle(duplicate));
    ASSERT_EQ(duplicate->size(), 1u);
    EXPECT_EQ(duplicate->text(0), json_text("a window with label `auth` already exists"));

    // A string where a number belongs must fail the call.
    auto invalid = app.call("main", "plugin:webview|create_webview_window",
                            {{"options", {{"label", "x"}, {"width", "wide"}}}});
    ASSERT_TRUE(app.settle(invalid));
    EXPECT_EQ(invalid->kind(0), IpcAnswer::Kind::Failure);

    auto all = app.call("main", "plugin:window|get_all_windows");
    ASSERT_TRUE(app.settle(all));
    // Windows are listed in creation order. The label "x" is absent, so the refused request left
    // nothing behind.
    EXPECT_EQ(all->text(0), R"(["main","send","help","auth"])");
}

TEST(Windows, CommandsActOnTheNamedWindowOrTheCaller) {
    TestApp app;
    ASSERT_TRUE(app.settle(app.call("main", "plugin:window|show", {{"label", "send"}})));
    EXPECT_TRUE(app.backend().record("send")->visible);
    // Without a label the command applies to the calling window, here "main".
    ASSERT_TRUE(app.settle(app.call("main", "plugin:window|hide")));
    EXPECT_FALSE(app.backend().record("main")->visible);

    // Asked from a third window, which shows that the label and not the caller picks the target.
    auto visible = app.call("help", "plugin:window|is_visible", {{"label", "send"}});
    ASSERT_TRUE(app.settle(visible));
    EXPECT_EQ(visible->text(0), "true");

    auto missing = app.call("help", "plugin:window|show", {{"label", "nowhere"}});
    ASSERT_TRUE(app.settle(missing));
    EXPECT_EQ(missing->text(0), json_text("window not found: nowhere"));
}

TEST(Windows, CloseRequestsAreDecidedByNativeHandlersThenByThePage) {
    TestApp app;
    auto send = app.core().get_window("send");
    // Keeps the window but hides it, a common way to close to the background. The handler uses
    // `send` by reference, so that handle must outlive the registration.
    auto id = send->on_window_event([&](const WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::CloseRequested) {
            event.close_request->prevent_close();
            EXPECT_TRUE(send->hide().has_value());
        }
    });
    // The window starts hidden, so it is shown first; otherwise the visibility check below would
    // prove nothing.
    ASSERT_TRUE(send->show().has_value());
    // A prevented close still counts as a success: the request was delivered, and the answer was
    // no.
    ASSERT_TRUE(send->close().has_value());
    EXPECT_FALSE(app.backend().record("send")->destroyed);
    EXPECT_FALSE(app.backend().record("send")->visible);
    // With the native handler gone, the next close request is left to the page.
    send->remove_window_event_handler(id);

    // The page listens for close requests: it is told and the window stays.
    auto listened = app.call("send", "plugin:event|listen",
                             {{"event", "framework://close-requested"}, {"handler", 1}});
    ASSERT_TRUE(app.settle(listened));
    // No native handler objects now; the page's listener alone is enough to keep the window.
    ASSERT_TRUE(send->close().has_value());
    EXPECT_FALSE(app.backend().record("send")->destroyed);
    EXPECT_FALSE(app.backend().record("send")->scripts.empty());

    // Nobody objects: the window goes, and its handle says so.
    auto help = app.core().get_window("help");
    bool destroyed_seen = false;
    help->on_window_event([&](const WindowEvent& event) {
        // Accumulates with `|=`, so that a different event arriving later cannot clear the flag.
        destroyed_seen |= event.kind == WindowEvent::Kind::Destroyed;
    });
    ASSERT_TRUE(help->close().has_value());
    app.backend().drain();
    EXPECT_TRUE(destroyed_seen);
    // A fresh lookup finds nothing, while the handle obtained earlier can still be called and
    // reports the loss as an error.
    EXPECT_EQ(app.core().get_window("help"), nullptr);
    auto gone = help->show();
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message, "window not found: help");
}

TEST(Windows, FocusChangesReachNativeHandlersAndThePage) {
    TestApp app;
    auto main = app.core().get_window("main");
    std::vector<bool> seen;
    main->on_window_event([&](const WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::Focused) {
            seen.push_back(event.focused);
        }
    });
    ASSERT_TRUE(app.settle(
        app.call("main", "plugin:event|listen", {{"event", "framework://blur"}, {"handler", 4}})));
    // Calls the observer directly, as the platform would when focus moves.
    app.backend().record("main")->observer->on_focus_changed(true);
    app.backend().record("main")->observer->on_focus_changed(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Two focus changes but one script: the page listens only for blur, so gaining focus sends it
    // nothing.
    EXPECT_EQ(app.backend().record("main")->scripts.size(), 1u);
}

// The messages the bus delivered to page callbacks of `label`, as (callback, message).
std::vector<std::pair<int, nlohmann::json>> delivered(TestApp& app, const std::string& label) {
    // Takes each script apart by position. In `__deliver(4,{"payload":null});` the text between
    // the marker and the first comma is the callback, 4, and the JSON runs from there to the last
    // `);`.
    std::vector<std::pair<int, nlohmann::json>> found;
    const std::string marker = "__deliver(";
    for (const auto& script : app.backend().record(label)->scripts) {
        auto start = script.find(marker);
        if (start == std::string::npos)
            continue;
        start += marker.size();
        // The search starts after the marker; later commas belong to the JSON.
        auto comma = script.find(',', start);
        // Searched from the end because a file name inside the message may itself contain `);`.
        auto end = script.rfind(");");
        found.emplace_back(std::stoi(script.substr(start, comma - start)),
                           nlohmann::json::parse(script.substr(comma + 1, end - comma - 1)));
    }
    return found;
}

TEST(Windows, FilesDraggedOntoAWindowReachItsOwnPageOnly) {
    using Kind = platform::DragDropEvent::Kind;
    TestApp app;
    // Each event has its own callback number, so the number in a script tells which event was
    // delivered.
    const std::vector<std::pair<std::string, int>> listeners{{"framework://drag-enter", 1},
                                                             {"framework://drag-over", 2},
                                                             {"framework://drag-drop", 3},
                                                             {"framework://drag-leave", 4}};
    for (const auto& [event, callback] : listeners) {
        ASSERT_TRUE(app.settle(
            app.call("main", "plugin:event|listen", {{"event", event}, {"handler", callback}})));
        // "send" listens for the same events under 11 to 14, so its silence later is not for lack
        // of a listener.
        ASSERT_TRUE(app.settle(app.call("send", "plugin:event|listen",
                                        {{"event", event}, {"handler", callback + 10}})));
    }
    // A space, quotes and a line break must survive the trip through JSON and script text.
    const std::vector<std::string> paths{"/home/user/a photo.png", "/tmp/\"quoted\"\n.txt"};
    auto* observer = app.backend().record("main")->observer;
    // One drag that leaves again, then a second one that ends in a drop. Five events should give
    // exactly five messages, in this order.
    observer->on_drag_drop({Kind::Enter, paths, {10, 20}});
    observer->on_drag_drop({Kind::Over, {}, {30, 40}});
    observer->on_drag_drop({Kind::Leave, {}, {}});
    observer->on_drag_drop({Kind::Enter, paths, {5, 6}});
    observer->on_drag_drop({Kind::Drop, paths, {50, 60}});

    const nlohmann::json json_paths = paths;
    // Over carries only a position, and leave has a null payload. The paths are sent on enter and
    // again on drop.
    const std::vector<std::pair<int, nlohmann::json>> expected{
        {1, {{"paths", json_paths}, {"position", {{"x", 10}, {"y", 20}}}}},
        {2, {{"position", {{"x", 30}, {"y", 40}}}}},
        {4, nullptr},
        {1, {{"paths", json_paths}, {"position", {{"x", 5}, {"y", 6}}}}},
        {3, {{"paths", json_paths}, {"position", {{"x", 50}, {"y", 60}}}}},
    };
    auto seen = delivered(app, "main");
    // Must stop the test on a mismatch, because the loop indexes both lists with the same range.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_EQ(seen[i].second["payload"], expected[i].second) << i;
    }
    EXPECT_TRUE(delivered(app, "send").empty());
}

TEST(Windows, NavigationsThatWouldLoseTheApplicationPageAreCancelled) {
    struct Case {
        const char* from;
        const char* to;
        bool cancelled;
    };
    TestApp app;
    // Only the step from an application page to a file is cancelled. Moving to another application
    // page or to a web site is allowed, and so is a file opened from a remote page, since no
    // application page is lost there.
    for (const auto& c : std::vector<Case>{
             {"app://localhost/index.html", "file:///home/user/photo.png", true},
             {"app://localhost/index.html", "app://localhost/", false},
             {"app://localhost/index.html", "https://example.com/", false},
             {"https://example.com/login", "file:///etc/passwd", false},
         }) {
        EXPECT_EQ(app.core().intercept_navigation(c.from, c.to), c.cancelled)
            << c.from << " " << c.to;
    }
}

TEST(Windows, MonitorFromPointFindsTheScreenHoldingThePoint) {
    TestApp app;
    // Two screens side by side: the left one covers x from 0 to 1920, the right one from 1920 to
    // 4480. They differ in height and scale.
    Monitor left{"left", {{0, 0}, {1920, 1080}}, {{0, 30}, {1920, 1050}}, 1.0};
    Monitor right{"right", {{1920, 0}, {2560, 1440}}, {{1920, 0}, {2560, 1400}}, 2.0};
    app.backend().set_monitors({left, right});
    struct Case {
        double x, y;
        std::optional<std::string> name;
    };
    // A screen includes its left edge but not its right one, so 1919.5 is on the left screen and
    // exactly 1920 on the right. 5000 lies beyond 4480 and -1 before 0, so neither has a screen.
    for (const auto& c : std::vector<Case>{{10, 10, "left"},
                                           {1919.5, 500, "left"},
                                           {1920, 500, "right"},
                                           {5000, 10, std::nullopt},
                                           {-1, 0, std::nullopt}}) {
        auto found = app.core().monitor_from_point(c.x, c.y);
        // A point off every screen is not an error: the call succeeds and the value inside is
        // empty.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found.value() ? std::optional<std::string>(found.value()->name) : std::nullopt,
                  c.name)
            << c.x << "," << c.y;
    }
}

} // namespace
} // namespace framework::testing

/*
 * Exercises the event bus from two sides: pages listen, emit and unlisten through plugin commands,
 * while native code does the same directly on the core, partly from worker threads. Page
 * deliveries are judged by the scripts the headless back end recorded, native ones by what a
 * callback collected. Work posted from a worker shows no effect until the test thread drains the
 * back end, so each check on it comes after a drain.
 */
#include "framework/ui_thread.hpp"
#include "test_app.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

// The event deliveries a page received: the scripts the bus ran in it.
std::vector<std::string> deliveries(TestApp& app, const std::string& label) {
    std::vector<std::string> found;
    // The record is dereferenced unchecked, so `label` must name a window that the back end has
    // made.
    for (const auto& script : app.backend().record(label)->scripts) {
        if (script.find("__deliver(") != std::string::npos) {
            found.push_back(script);
        }
    }
    return found;
}

// The answer body is a bare JSON number, so its text converts straight into the id that `unlisten`
// later takes as `eventId`.
std::uint64_t listen(TestApp& app, const std::string& label, const std::string& event,
                     int callback) {
    auto log = app.call(label, "plugin:event|listen", {{"event", event}, {"handler", callback}});
    EXPECT_TRUE(app.settle(log));
    return std::stoull(log->text(0));
}

TEST(Events, EmitReachesEveryWindowIncludingTheSenderAndEmitToOnlyItsTarget) {
    TestApp app;
    listen(app, "main", "lumvo-auth-changed", 7);
    listen(app, "send", "lumvo-auth-changed", 8);
    listen(app, "help", "other-event", 9);

    auto emitted = app.call("main", "plugin:event|emit",
                            {{"event", "lumvo-auth-changed"}, {"payload", {{"toast", "hi"}}}});
    ASSERT_TRUE(app.settle(emitted));
    ASSERT_EQ(deliveries(app, "main").size(), 1u);
    ASSERT_EQ(deliveries(app, "send").size(), 1u);
    EXPECT_TRUE(deliveries(app, "help").empty());
    // The comma in the pattern ends the number: a script for callback 70 would not match.
    EXPECT_NE(deliveries(app, "main")[0].find("__deliver(7,"), std::string::npos);
    EXPECT_NE(deliveries(app, "main")[0].find(R"("payload":{"toast":"hi"})"), std::string::npos);

    auto targeted = app.call("help", "plugin:event|emit_to",
                             {{"target", "send"}, {"event", "lumvo-auth-changed"}});
    ASSERT_TRUE(app.settle(targeted));
    // Only "send" grows, from one delivery to two, although "main" listens for the same event.
    EXPECT_EQ(deliveries(app, "main").size(), 1u);
    EXPECT_EQ(deliveries(app, "send").size(), 2u);
}

TEST(Events, NativeListenersHearPageEmitsAndUnlistenStopsDelivery) {
    TestApp app;
    std::vector<nlohmann::json> heard;
    // The callback writes to a local by reference, so `heard` has to outlive the listener.
    auto native = app.core().listen(
        "send-open", [&heard](const nlohmann::json& payload) { heard.push_back(payload); });
    auto id = listen(app, "send", "send-open", 3);
    ASSERT_TRUE(app.settle(
        app.call("main", "plugin:event|emit", {{"event", "send-open"}, {"payload", "text"}})));
    EXPECT_EQ(heard, std::vector<nlohmann::json>{"text"});

    // A page cannot remove another page's listener.
    ASSERT_TRUE(app.settle(
        app.call("main", "plugin:event|unlisten", {{"event", "send-open"}, {"eventId", id}})));
    ASSERT_TRUE(app.settle(
        app.call("send", "plugin:event|unlisten", {{"event", "send-open"}, {"eventId", id}})));
    app.core().unlisten(native);
    ASSERT_TRUE(app.settle(app.call("main", "plugin:event|emit", {{"event", "send-open"}})));
    // Both counts of 1 date from the first emit; the second one found neither listener.
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(deliveries(app, "send").size(), 1u);
}

TEST(Events, AReloadedPageLosesItsListeners) {
    TestApp app;
    listen(app, "send", "tick", 1);
    // Stands in for the web engine starting a navigation. Callback 1 belonged to the old page's
    // script, so delivering to it afterwards would be meaningless.
    app.backend().record("send")->observer->on_navigation_started();
    ASSERT_TRUE(app.settle(app.call("main", "plugin:event|emit", {{"event", "tick"}})));
    EXPECT_TRUE(deliveries(app, "send").empty());
}

TEST(Events, BadNamesAndPayloadsCannotEscapeTheDeliveryScript) {
    TestApp app;
    auto bad = app.call("main", "plugin:event|emit", {{"event", "x');alert(1);//"}});
    ASSERT_TRUE(app.settle(bad));
    EXPECT_EQ(bad->kind(0), IpcAnswer::Kind::Failure);

    listen(app, "main", "quote", 1);
    ASSERT_TRUE(app.settle(app.call("main", "plugin:event|emit",
                                    {{"event", "quote"}, {"payload", "</script>\"');"}})));
    auto script = deliveries(app, "main").at(0);
    // The script has the form `__deliver(1,{...})`: the first comma ends the callback number. The
    // payload holds a `)` of its own, so the closing one is searched for from the end.
    auto start = script.find(',') + 1;
    auto json = script.substr(start, script.rfind(')') - start);
    EXPECT_EQ(nlohmann::json::parse(json)["payload"], "</script>\"');");
}

TEST(Events, TheThreadThatMadeTheApplicationIsTheUiThreadAndAWorkerIsNot) {
    TestApp app;
    EXPECT_TRUE(is_ui_thread());
    // Starts as true so that the test fails if the worker never stores its result.
    bool worker_is_ui = true;
    std::thread worker([&] { worker_is_ui = is_ui_thread(); });
    worker.join();
    EXPECT_FALSE(worker_is_ui);
}

TEST(Events, EmitFromAWorkerThreadIsDeliveredOnTheUiThread) {
    TestApp app;
    listen(app, "help", "from-worker", 5);
    std::thread worker([&] { app.core().emit("from-worker", 42); });
    worker.join();
    // Joining the worker only proves that `emit` returned; the delivery itself still needs the UI
    // tasks to run here.
    EXPECT_TRUE(app.backend().drain_until([&] { return !deliveries(app, "help").empty(); }));
}

TEST(Events, ListenFromAWorkerAnswersAtOnceAndTakesEffectOnTheUiThread) {
    TestApp app;
    std::atomic<int> heard = 0;
    EventListenerId id = 0;
    // Nothing runs the UI thread's posted work while the worker is inside `listen`: a
    // listen that waited for the UI thread would never return here.
    std::thread worker(
        [&] { id = app.core().listen("from-worker", [&](const nlohmann::json&) { ++heard; }); });
    worker.join();
    // The id is already valid although the registration has not yet run.
    EXPECT_NE(id, 0u);

    // Lets the posted registration run, so that the emit finds a listener.
    app.backend().drain();
    app.core().emit("from-worker", 1);
    EXPECT_TRUE(app.backend().drain_until([&] { return heard.load() == 1; }));

    std::thread remover([&] { app.core().unlisten(id); });
    remover.join();
    // The removal is posted as well and must run before the second emit, or the count would reach
    // 2.
    app.backend().drain();
    app.core().emit("from-worker", 2);
    app.backend().drain();
    EXPECT_EQ(heard.load(), 1);
}

} // namespace
} // namespace framework::testing

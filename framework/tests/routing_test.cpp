/*
 * Follows a page call from its command name to the target that answers it, and checks the gates on
 * the way: the access check, plugin lookup and request parsing. A small plugin that echoes,
 * answers late, or forgets its call supplies the awkward cases. Tests about the number of answers
 * drain again after the first one, because an extra answer would otherwise go unnoticed. Plugin
 * start-up is covered too, both in order and on failure.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

// A plugin that records the commands it took; "slow" answers later from another thread.
class RecordingPlugin final : public Plugin {
  public:
    // `log` is borrowed and may be null, in which case nothing is recorded. When given, it must
    // outlive the plugin's initialisation.
    explicit RecordingPlugin(std::string name, std::vector<std::string>* log = nullptr)
        : m_name(std::move(name)), m_log(log) {}
    std::string_view name() const override { return m_name; }
    // Logs before it can fail, so a test can tell a plugin that was tried from one that was never
    // reached.
    Result<void> initialize(PluginContext& context) override {
        m_context = &context;
        if (m_log) {
            m_log->push_back("init " + m_name);
        }
        if (m_name == "broken") {
            return make_error("no such device");
        }
        return ok();
    }
    // Returning true claims the call; returning false leaves it unclaimed, and the page is then
    // told that the command was not found.
    bool handle(std::string_view command, Invocation&& call) override {
        if (command == "echo") {
            // Names the plugin, arguments and window, so the answer shows who was reached and on
            // whose behalf. The JSON library sorts the keys, which is why the expected text begins
            // with `args`.
            call.resolve({{"plugin", m_name}, {"args", call.args}, {"window", call.window_label}});
            return true;
        }
        if (command == "slow") {
            // The call is moved into the task because it has to survive the return of `handle`.
            // The second `resolve` is deliberate: the page must see only the first.
            m_context->runtime().spawn([call = std::move(call)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                call.resolve("late");
                call.resolve("twice");
            });
            return true;
        }
        if (command == "dropped") {
            return true; // takes the call and forgets it
        }
        return false;
    }

  private:
    std::string m_name;
    std::vector<std::string>* m_log;
    // Set by `initialize`; "slow" depends on that having run first.
    PluginContext* m_context = nullptr;
};

// Both plugins know the same commands, so only the name before the bar decides which one answers.
// The handler for plain names accepts a single command and declines the rest.
ApplicationBuilder::State with_plugins() {
    ApplicationBuilder::State state;
    state.plugins.push_back(std::make_unique<RecordingPlugin>("alpha"));
    state.plugins.push_back(std::make_unique<RecordingPlugin>("beta"));
    state.command_handler = [](Invocation&& call) {
        if (call.command != "get_device_info") {
            return false;
        }
        call.resolve("native");
        return true;
    };
    return state;
}

TEST(Routing, NamesReachTheirTargetOrAreAnsweredNotFound) {
    struct Case {
        std::string command;
        IpcAnswer::Kind kind;
        std::string answer;
    };
    // A name without a bar, an unregistered plugin and an unknown command all give the same
    // message with the full name in it. The version comes from the configuration that `TestApp`
    // fills in, not from a plugin registered here.
    std::vector<Case> cases = {
        {"get_device_info", IpcAnswer::Kind::Json, json_text("native")},
        {"nope", IpcAnswer::Kind::Failure, json_text("Command nope not found")},
        {"plugin:beta|echo", IpcAnswer::Kind::Json,
         R"({"args":{"x":1},"plugin":"beta","window":"send"})"},
        {"plugin:beta|missing", IpcAnswer::Kind::Failure,
         json_text("Command plugin:beta|missing not found")},
        {"plugin:gamma|echo", IpcAnswer::Kind::Failure,
         json_text("Command plugin:gamma|echo not found")},
        {"plugin:beta", IpcAnswer::Kind::Failure, json_text("Command plugin:beta not found")},
        {"plugin:app|version", IpcAnswer::Kind::Json, json_text("1.2.3")},
    };
    TestApp app(with_plugins());
    for (const auto& c : cases) {
        auto log = app.call("send", c.command, {{"x", 1}});
        ASSERT_TRUE(app.settle(log)) << c.command;
        // `settle` stops at the first answer; this gives a second one the chance to show before
        // the count.
        app.backend().drain();
        ASSERT_EQ(log->size(), 1u) << c.command;
        EXPECT_EQ(log->kind(0), c.kind) << c.command;
        EXPECT_EQ(log->text(0), c.answer) << c.command;
    }
}

TEST(Routing, EveryCallIsAnsweredExactlyOnce) {
    TestApp app(with_plugins());
    auto late = app.call("main", "plugin:alpha|slow");
    ASSERT_TRUE(app.settle(late));
    // The worker sleeps for 20 ms and then resolves twice. Waiting 50 ms more leaves room for
    // "twice" to turn up if it were let through.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app.backend().drain();
    ASSERT_EQ(late->size(), 1u);
    EXPECT_EQ(late->text(0), json_text("late"));

    // A plugin that takes a call and drops it must not leave the page waiting forever.
    auto dropped = app.call("main", "plugin:alpha|dropped");
    ASSERT_TRUE(app.settle(dropped));
    ASSERT_EQ(dropped->size(), 1u);
    // The plugin never resolved or rejected the call, so this failure is produced on its behalf.
    EXPECT_EQ(dropped->kind(0), IpcAnswer::Kind::Failure);
}

TEST(Routing, AccessCheckRunsFirstAndItsTextIsTheAnswer) {
    auto state = with_plugins();
    std::vector<AccessRequest> seen;
    state.access_check = [&seen](const AccessRequest& request) -> Result<void> {
        // Recorded before the decision, so refused requests are seen too.
        seen.push_back(request);
        if (request.command == "plugin:alpha|echo") {
            return make_error("Command plugin:alpha|echo not allowed by ACL");
        }
        return ok();
    };
    TestApp app(std::move(state));
    auto refused = app.call("help", "plugin:alpha|echo");
    ASSERT_TRUE(app.settle(refused));
    EXPECT_EQ(refused->text(0), json_text("Command plugin:alpha|echo not allowed by ACL"));

    auto remote = app.call("help", "get_device_info", {}, "https://example.com/login");
    ASSERT_TRUE(app.settle(remote));
    // Two calls, two checks: each call is checked once, whether or not it is then refused.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window_label, "help");
    EXPECT_EQ(seen[0].origin, PageOrigin::Local);
    EXPECT_EQ(seen[1].origin, PageOrigin::Remote);
    EXPECT_EQ(seen[1].url, "https://example.com/login");
}

TEST(Routing, DefaultCheckRefusesRemotePagesAndLookalikeUrls) {
    TestApp app(with_plugins());
    // None of these is the local page. The second has a host that merely begins with `localhost`,
    // which a plain prefix comparison would accept; the third has the right scheme but another
    // host.
    for (const std::string url : {"https://example.com/", "app://localhost.evil.com/",
                                  "app://ipc/1", "file:///index.html"}) {
        auto log = app.call("main", "get_device_info", {}, url);
        ASSERT_TRUE(app.settle(log));
        EXPECT_EQ(log->text(0), json_text("Command get_device_info not allowed by ACL")) << url;
    }
}

TEST(Routing, PluginsInitialiseInRegistrationOrderAndAFailureStopsStartUp) {
    std::vector<std::string> log;
    ApplicationBuilder::State state;
    state.plugins.push_back(std::make_unique<RecordingPlugin>("first", &log));
    state.plugins.push_back(std::make_unique<RecordingPlugin>("second", &log));
    state.plugins.push_back(std::make_unique<RecordingPlugin>("third", &log));
    TestApp app(std::move(state));
    // The `TestApp` constructor has already initialised the plugins, so the log is complete here.
    EXPECT_EQ(log, (std::vector<std::string>{"init first", "init second", "init third"}));

    log.clear();
    ApplicationBuilder::State failing;
    failing.plugins.push_back(std::make_unique<RecordingPlugin>("first", &log));
    failing.plugins.push_back(std::make_unique<RecordingPlugin>("broken", &log));
    failing.plugins.push_back(std::make_unique<RecordingPlugin>("third", &log));
    auto backend = std::make_unique<platform::HeadlessBackend>();
    auto* headless = backend.get();
    // Built without `TestApp`, whose constructor expects every start-up step to succeed. `run`
    // performs the start-up itself and turns the failure into an exit status.
    AppCore core(std::move(failing), std::move(backend), {});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(core.run(0, nullptr), 101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error while running application: plugin broken failed to initialize: no such "
              "device\n");
    // "broken" appears because it logs before failing; "third" is missing because start-up stopped
    // there.
    EXPECT_EQ(log, (std::vector<std::string>{"init first", "init broken"}));
    EXPECT_TRUE(headless->created_labels().empty());
}

TEST(Routing, MalformedRequestsAreAnsweredWithAnError) {
    TestApp app;
    // Assembled by hand because `TestApp::call` always sends well-formed JSON.
    auto log = std::make_shared<AnswerLog>();
    platform::IpcRequest request;
    request.webview_label = "main";
    request.page_url = "app://localhost/";
    // The encoded form of `plugin:app|version`, a command that exists, so only the payload can be
    // at fault.
    request.query = "cmd=plugin%3Aapp%7Cversion";
    std::string broken = "{not json";
    request.payload.assign(broken.begin(), broken.end());
    app.core().handle_ipc(std::move(request), std::make_shared<IpcResponder>([log](IpcAnswer a) {
                              std::lock_guard lock(log->mutex);
                              log->answers.push_back(std::move(a));
                          }));
    // Nothing has been drained, so the error must have been answered before `handle_ipc` returned.
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->kind(0), IpcAnswer::Kind::Failure);
}

} // namespace
} // namespace framework::testing

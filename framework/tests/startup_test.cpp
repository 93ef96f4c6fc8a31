/*
 * Runs the whole start-up through `run` and checks its order, its failures and its exit status.
 * The windows come from a table in the configuration and must all exist before the setup hook is
 * called. A failure in either step ends the run with status 101 and a message on standard error.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

ApplicationBuilder::State seven_windows() {
    ApplicationBuilder::State state;
    for (const char* label :
         {"main", "receive", "settings", "qr-pairing", "transfer-history", "help", "send"}) {
        // Only "main" is asked to be visible; the others are created hidden.
        state.context.config.windows.push_back(test_window(label, std::string(label) == "main"));
    }
    return state;
}

TEST(StartUp, WindowsAreMadeInTableOrderBeforeTheSetupHook) {
    auto state = seven_windows();
    std::vector<std::string> seen_by_hook;
    state.setup_hook = [&seen_by_hook](AppHandle& app) -> Result<void> {
        for (const auto& window : app.windows()) {
            seen_by_hook.push_back(window->label());
        }
        return ok();
    };
    // The false argument keeps the constructor from creating windows, because `run` does that
    // here.
    TestApp app(std::move(state), false);
    EXPECT_EQ(app.core().run(0, nullptr), 0);
    std::vector<std::string> expected = {
        "main", "receive", "settings", "qr-pairing", "transfer-history", "help", "send"};
    EXPECT_EQ(app.backend().created_labels(), expected);
    EXPECT_EQ(seen_by_hook, expected);
    EXPECT_TRUE(app.backend().record("main")->visible);
    EXPECT_FALSE(app.backend().record("send")->visible);
}

TEST(StartUp, FatalPathsEndWithStatus101AndTheirMessage) {
    struct Case {
        const char* name;
        // Receives both the state and the back end, since a case may plant its failure in either
        // one.
        std::function<void(ApplicationBuilder::State&, platform::HeadlessBackend&)> arrange;
        std::string message;
    };
    std::vector<Case> cases = {
        {"setup hook error",
         [](ApplicationBuilder::State& state, platform::HeadlessBackend&) {
             state.setup_hook = [](AppHandle&) -> Result<void> { return make_error("no tray"); };
         },
         "Failed to setup app: error encountered during setup hook: no tray\n"},
        {"window error",
         [](ApplicationBuilder::State&, platform::HeadlessBackend& backend) {
             // "main" heads the table, so it is the window named in the message.
             backend.fail_next_window("no display");
         },
         "Failed to setup app: failed to create window `main`: no display\n"},
    };
    for (auto& c : cases) {
        auto state = seven_windows();
        bool hook_ran = false;
        auto backend = std::make_unique<platform::HeadlessBackend>();
        // Has to happen before the state and back end are moved into the core.
        c.arrange(state, *backend);
        // The hook case brings its own failing hook, so `hook_ran` stays false there by
        // construction. The window case gets this recording hook, which proves that a failed
        // window keeps the hook from running.
        if (!state.setup_hook) {
            state.setup_hook = [&hook_ran](AppHandle&) -> Result<void> {
                hook_ran = true;
                return ok();
            };
        }
        AppCore core(std::move(state), std::move(backend), {});
        ::testing::internal::CaptureStderr();
        int status = core.run(0, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(status, 101) << c.name;
        EXPECT_FALSE(hook_ran) << c.name;
    }
}

TEST(StartUp, ExitEndsTheLoopWithTheRequestedCode) {
    auto state = seven_windows();
    state.setup_hook = [](AppHandle& app) -> Result<void> {
        // The exit is requested from the hook, during start-up, and the code must still come out
        // of `run`.
        app.exit(3);
        return ok();
    };
    TestApp app(std::move(state), false);
    EXPECT_EQ(app.core().run(0, nullptr), 3);
}

} // namespace
} // namespace framework::testing

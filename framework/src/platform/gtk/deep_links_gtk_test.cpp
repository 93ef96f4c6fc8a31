#include "framework/plugins/testing/fakes.hpp"
#include "plugin_services_gtk.hpp"

#include <fstream>
#include <future>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

namespace framework::platform::gtk {
namespace {

// Runs `work` on another thread while this thread runs the main loop, as the receiving
// instance's UI thread would.
template <typename T> T while_main_loop_runs(std::function<T()> work) {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE);
    return result.get();
}

TEST(GioDeepLinkChannelTest, ALaterProcessHandsItsUrlsToTheReceivingInstance) {
    plugins::testing::TempDir dir;
    auto socket = dir.path() / "app.deep-link";
    auto sender = make_deep_link_channel(socket);
    EXPECT_FALSE(sender->hand_over({"lumvo://x?code=abc"}).value()); // nobody receives yet

    // A socket file left behind by an instance that died does not stand in the way.
    std::ofstream(socket) << "stale";
    auto receiver = make_deep_link_channel(socket);
    std::promise<std::vector<std::string>> received;
    ASSERT_TRUE(receiver->receive([&](std::vector<std::string> urls) { received.set_value(urls); })
                    .has_value());

    auto handed = while_main_loop_runs<Result<bool>>([&] {
        return sender->hand_over({"lumvo://x?code=abc", "lumvo:p?c=1"});
    });
    ASSERT_TRUE(handed.has_value()) << handed.error().message;
    EXPECT_TRUE(handed.value());
    EXPECT_EQ(received.get_future().get(),
              (std::vector<std::string>{"lumvo://x?code=abc", "lumvo:p?c=1"}));

    // A second receiver (a plain second start) leaves the channel to the first.
    auto second = make_deep_link_channel(socket);
    bool second_got_any = false;
    auto second_receiving = while_main_loop_runs<Result<void>>(
        [&] { return second->receive([&](std::vector<std::string>) { second_got_any = true; }); });
    EXPECT_TRUE(second_receiving.has_value());
    EXPECT_FALSE(second_got_any);
    EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
} // namespace framework::platform::gtk

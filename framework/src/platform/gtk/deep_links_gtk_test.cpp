#include "framework/plugins/testing/fakes.hpp"
#include "gobject_ptr.hpp"
#include "plugin_services_gtk.hpp"

#include <atomic>
#include <fstream>
#include <future>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Peers that connect and then trickle a byte now and then (each well inside the per-call
// timeout) neither stall a real hand-over nor keep their connection for long.
TEST(GioDeepLinkChannelTest, SlowPeersDoNotHoldUpAHandOver) {
    plugins::testing::TempDir dir;
    auto socket = dir.path() / "app.deep-link";
    auto receiver = make_deep_link_channel(socket);
    std::promise<std::vector<std::string>> received;
    ASSERT_TRUE(receiver->receive([&](std::vector<std::string> urls) { received.set_value(urls); })
                    .has_value());

    std::atomic<bool> stop{false};
    std::atomic<int> cut_off{0};
    std::vector<std::thread> trickles;
    for (int i = 0; i < 4; ++i) {
        trickles.emplace_back([&] {
            auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
            auto address =
                GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket.c_str()));
            auto connection = GObjectPtr<GSocketConnection>::adopt(g_socket_client_connect(
                client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
            if (!connection)
                return;
            GSocket* raw = g_socket_connection_get_socket(connection.get());
            const auto started = std::chrono::steady_clock::now();
            while (!stop && std::chrono::steady_clock::now() - started < std::chrono::seconds(8)) {
                if (g_socket_send(raw, "[", 1, nullptr, nullptr) != 1) {
                    ++cut_off;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // every trickle connected

    auto sender = make_deep_link_channel(socket);
    auto handed = while_main_loop_runs<Result<bool>>(
        [&] { return sender->hand_over({"lumvo://auth/callback?code=slow"}); });
    ASSERT_TRUE(handed.has_value()) << handed.error().message;
    EXPECT_TRUE(handed.value());
    EXPECT_EQ(received.get_future().get(),
              std::vector<std::string>{"lumvo://auth/callback?code=slow"});

    // The server ends each slow connection at its deadline; the trickles find out when they
    // write again.
    for (auto& trickle : trickles)
        trickle.join();
    stop = true;
    EXPECT_EQ(cut_off.load(), 4);
}

// The process's file mode mask as the kernel reports it, read without changing it.
std::string current_umask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return line;
    return "no Umask line";
}

// Every file another thread creates while the channel binds its socket must get the mode
// that thread asked for, so binding may not narrow the process-wide umask, not even
// briefly. The listener's "bound" event fires right after bind(), inside that window.
TEST(GioDeepLinkChannelTest, BindingLeavesTheProcessUmaskAloneAndStillKeepsOthersOut) {
    const mode_t previous = ::umask(0); // the most open mask: the socket must not rely on it
    const std::string open_mask = current_umask();
    std::vector<std::string> masks_while_bound;
    g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET_LISTENER));
    const guint signal = g_signal_lookup("event", G_TYPE_SOCKET_LISTENER);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer masks) -> gboolean {
            if (g_value_get_enum(&values[1]) == G_SOCKET_LISTENER_BOUND)
                static_cast<std::vector<std::string>*>(masks)->push_back(current_umask());
            return TRUE;
        },
        &masks_while_bound, nullptr);

    plugins::testing::TempDir dir;
    auto socket = dir.path() / "app.deep-link";
    auto receiver = make_deep_link_channel(socket);
    auto receiving = receiver->receive([](std::vector<std::string>) {});
    g_signal_remove_emission_hook(signal, hook);
    ::umask(previous);

    ASSERT_TRUE(receiving.has_value()) << receiving.error().message;
    EXPECT_EQ(masks_while_bound, std::vector<std::string>{open_mask});
    EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Nothing of the binding is left beside the socket.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace framework::platform::gtk

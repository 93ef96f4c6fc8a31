#include "framework/plugins/testing/fakes.hpp"
#include "plugin_services_gtk.hpp"

#include <fstream>
#include <future>
#include <gio/gio.h>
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

/*
 * Checks the step between a page call and its command: which names are taken, on which thread the
 * work happens, and that each answer reaches its own caller. A dispatch either declines and leaves
 * the call whole, or returns at once and lets a task answer through the responder. The runtime's
 * hold mode makes that delay visible, because queued tasks stay put until they are released.
 * Recorded services show which side effects took place.
 */
#include "command_test_support.hpp"

#include <gtest/gtest.h>

namespace lumvo::testing {
namespace {

using nlohmann::json;

TEST(DispatchCommand, DeclinesEveryNameThatIsNotExactlyACommand) {
    ThreadRuntime runtime;
    RecordedServices recorded;
    const CommandEnvironment environment{runtime, recorded.services()};
    // Near misses in letter case, surrounding white space, length and separators, so a lookup that
    // trimmed, folded case or matched a prefix would fail here.
    for (const char* name :
         {"Save_file", "save_file ", " save_file", "savefile", "save_files", "save_fil",
          "SAVE_FILE", "", "open_fil", "read_clipboard\n", "plugin:clipboard-manager|read_text",
          "copy_to_clipboarD", "show_notificatio", "get-device-info"}) {
        SCOPED_TRACE(name);
        auto responder = std::make_shared<RecordingResponder>();
        framework::Invocation call{name, json::object({{"fileName", "x"}}), {}, "main", responder};
        // The move is only a cast: the call loses its contents only if something behind the
        // dispatch takes them, which must not happen for a declined name.
        EXPECT_FALSE(dispatch_command(environment, std::move(call)));
        // The call stays whole, so the framework can answer it with the name as sent.
        EXPECT_EQ(call.command, name);
        EXPECT_EQ(call.responder, responder);
    }
    // Joining first gives a task started by mistake the time to leave its trace in the launcher or
    // notifier before they are inspected.
    runtime.join();
    EXPECT_TRUE(recorded.launcher->opened().empty());
    EXPECT_TRUE(recorded.notifier->shown().empty());
}

TEST(DispatchCommand, ReturnsAtOnceAndAnswersFromTheTaskLater) {
    ThreadRuntime runtime(ThreadRuntime::Mode::hold);
    RecordedServices recorded;
    recorded.clipboard->set_text("held");
    const CommandEnvironment environment{runtime, recorded.services()};

    const struct {
        const char* name;
        json args;
    } calls[] = {
        {"copy_to_clipboard", {{"text", "t"}}},
        {"read_clipboard", json::object()},
        {"show_notification", {{"title", "Lumvo"}, {"body", "Sent"}}},
        {"get_device_info", json::object()},
        {"generate_qr_code", {{"data", "x"}}},
        {"save_file", {{"fileName", "a/b"}, {"content", json::array()}}},
        {"open_file", {{"path", "/tmp/x"}}},
    };
    std::vector<std::shared_ptr<RecordingResponder>> responders;
    for (const auto& call : calls) {
        auto dispatched = dispatch(environment, call.name, call.args);
        EXPECT_TRUE(dispatched.taken) << call.name;
        responders.push_back(dispatched.responder);
    }
    // Nothing ran on the dispatching thread: every call is still open.
    EXPECT_EQ(runtime.held(), std::size(calls));
    for (const auto& responder : responders) {
        EXPECT_TRUE(responder->answers().empty());
    }
    runtime.release();
    runtime.join();
    // One answer each, be it success or refusal: save_file is sent the name a/b, which it rejects,
    // and that counts as its answer.
    for (std::size_t i = 0; i < responders.size(); ++i) {
        EXPECT_EQ(responders[i]->answers().size(), 1u) << calls[i].name;
    }
}

TEST(DispatchCommand, ConcurrentCallsEachGetTheirOwnAnswer) {
    ThreadRuntime runtime;
    RecordedServices recorded;
    const CommandEnvironment environment{runtime, recorded.services()};
    std::vector<Dispatched> calls;
    for (int i = 0; i < 8; ++i) {
        // The calls go in as pairs, so for number i the QR code sits at 2 * i and the open_file
        // call at 2 * i + 1; for i = 3 these are slots 6 and 7.
        calls.push_back(dispatch(environment, "generate_qr_code", {{"data", std::to_string(i)}}));
        calls.push_back(dispatch(environment, "open_file", {{"path", std::to_string(i)}}));
    }
    for (int i = 0; i < 8; ++i) {
        const auto qr = calls[2 * i].responder->wait();
        // Encoding the same digit in a separate call gives the reference, so a reply delivered to
        // the wrong caller shows up as another digit's symbol.
        const auto qr_alone =
            call_command(environment, "generate_qr_code", {{"data", std::to_string(i)}});
        ASSERT_TRUE(qr && qr->resolved);
        EXPECT_EQ(qr->value, qr_alone.value);
        const auto opened = calls[2 * i + 1].responder->wait();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->value, nullptr);
    }
    runtime.join();
    auto opened = recorded.launcher->opened();
    // The tasks run concurrently and may reach the launcher in any order, so only the set of paths
    // is compared.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

} // namespace
} // namespace lumvo::testing

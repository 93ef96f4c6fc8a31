/*
 * Hosts an application on a headless back end so that tests can make page calls without a real
 * browser. `call` builds the request a page would send and returns a log, `settle` runs UI tasks
 * until that log has an answer, and the test then reads the answer's kind and text. Tests reach
 * the core directly for native actions and the back end for recorded windows and scripts.
 */
#pragma once

#include "bridge/ipc_responder.hpp"
#include "core/app_core.hpp"
#include "platform/headless/headless_backend.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framework::testing {

// The answers one page received, as the page would see them.
struct AnswerLog {
    // Guards `answers`, because a plugin may resolve a call from another thread.
    std::mutex mutex;
    std::vector<IpcAnswer> answers;

    std::size_t size() {
        std::lock_guard lock(mutex);
        return answers.size();
    }
    // Throws when there is no answer `i`, so settle the log first. The text is a copy and stays
    // valid after the lock is released.
    std::string text(std::size_t i) {
        std::lock_guard lock(mutex);
        return std::string(answers.at(i).body.begin(), answers.at(i).body.end());
    }
    IpcAnswer::Kind kind(std::size_t i) {
        std::lock_guard lock(mutex);
        return answers.at(i).kind;
    }
};

inline WindowConfig test_window(std::string label, bool visible = false) {
    WindowConfig config;
    config.label = std::move(label);
    config.visible = visible;
    return config;
}

// An application on the headless back end, started up to (and including) its windows.
class TestApp {
  public:
    // The three default windows are added only when the state brings none. The scheme, identifier,
    // version and product name are overwritten in every case, and the expected texts in the tests
    // rely on them. With `start_windows` false nothing is started, and the test calls `run`
    // itself.
    explicit TestApp(ApplicationBuilder::State state = {}, bool start_windows = true) {
        if (state.context.config.windows.empty()) {
            state.context.config.windows = {test_window("main", true), test_window("send"),
                                            test_window("help")};
        }
        state.context.config.url_scheme = "app";
        state.context.config.identifier = "dev.example.test";
        state.context.config.version = "1.2.3";
        state.context.config.product_name = "Example";
        auto backend = std::make_unique<platform::HeadlessBackend>();
        // Taken before ownership moves to the core, which leaves the local pointer empty.
        m_backend = backend.get();
        m_core = std::make_unique<AppCore>(std::move(state), std::move(backend),
                                           std::vector<std::string>{});
        if (start_windows) {
            EXPECT_TRUE(m_core->start(0, nullptr).has_value());
            EXPECT_TRUE(m_core->initialize_plugins().has_value());
            EXPECT_TRUE(m_core->create_configured_windows().has_value());
        }
    }

    AppCore& core() { return *m_core; }
    platform::HeadlessBackend& backend() { return *m_backend; }

    // A page call from the local page of `label`; answers land in the returned log.
    std::shared_ptr<AnswerLog> call(const std::string& label, const std::string& command,
                                    const nlohmann::json& args = nlohmann::json::object(),
                                    std::string page_url = "app://localhost/index.html") {
        // The responder's callback shares the log, so a late answer still has somewhere to go
        // after the test has let go of it.
        auto log = std::make_shared<AnswerLog>();
        platform::IpcRequest request;
        request.webview_label = label;
        request.page_url = std::move(page_url);
        request.path = "/1";
        request.query = "cmd=" + encode(command);
        auto text = args.dump();
        request.payload.assign(text.begin(), text.end());
        m_core->handle_ipc(std::move(request), std::make_shared<IpcResponder>([log](IpcAnswer a) {
                               std::lock_guard lock(log->mutex);
                               log->answers.push_back(std::move(a));
                           }));
        return log;
    }

    // Runs UI tasks until `log` has an answer.
    bool settle(const std::shared_ptr<AnswerLog>& log) {
        // Waits for the first answer only; a test that must rule out a second drains again before
        // counting.
        return m_backend->drain_until([&] { return log->size() > 0; });
    }

    // Percent-encodes everything but ASCII-style name characters: `|` is 0x7C, so its halves 7 and
    // 12 give `%7C`. The unsigned type matters, as a negative value would be invalid for `isalnum`
    // and as an index into `hex`.
    static std::string encode(const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                out.push_back(static_cast<char>(c));
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

  private:
    // Not owned: the back end belongs to the core, so this is valid only as long as `m_core`
    // lives.
    platform::HeadlessBackend* m_backend = nullptr;
    std::unique_ptr<AppCore> m_core;
};

// Gives the quoted and escaped form in which a string answer arrives: `ok` becomes `"ok"`, quotes
// included.
inline std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump();
}

} // namespace framework::testing

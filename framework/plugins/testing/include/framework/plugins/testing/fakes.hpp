/*
 * Builds a plugin context out of in-memory fakes and drives plugin commands through it. The call
 * helper wraps a command in an Invocation with a RecordingResponder, passes it to the plugin and
 * returns the responder, while InlineRuntime runs spawned tasks before control comes back. Tests
 * steer the fakes through public fields, setting scripted answers or failure texts before a call
 * and reading the recorded requests after it. Only the secret store's calls and the context's emit
 * take a lock; the public fields themselves are read without one.
 */
#pragma once

// Stand-ins for the application context and the desktop services, so each plugin's
// commands run in a unit test exactly as the bridge would call them.

#include "framework/invocation.hpp"
#include "framework/platform/services.hpp"
#include "framework/plugin.hpp"
#include "framework/scope_guard.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::plugins::testing {

// Records the one answer a call receives.
class RecordingResponder final : public Responder {
  public:
    void resolve(nlohmann::json value) override {
        settle(Answer{Kind::Value, std::move(value), {}, {}});
    }
    void resolve_bytes(Bytes bytes) override {
        settle(Answer{Kind::Bytes, nullptr, std::move(bytes), {}});
    }
    void reject(std::string message) override {
        settle(Answer{Kind::Error, nullptr, {}, std::move(message)});
    }

    enum class Kind { Value, Bytes, Error };
    // The kind tells which one of the other fields carries the answer; the rest stay null or
    // empty.
    struct Answer {
        Kind kind;
        nlohmann::json value;
        Bytes bytes;
        std::string error;
    };

    bool answered() const { return m_answer.has_value(); }
    // Counts answers beyond the first too, so a test can assert that a command answered exactly
    // once.
    int answer_count() const { return m_count; }
    // Dereferences the optional without a check, so call it only once answered() is true.
    const Answer& answer() const { return *m_answer; }

  private:
    // Keeps the first answer and merely counts later ones. A resolve followed by a reject leaves a
    // Value answer and a count of 2.
    void settle(Answer answer) {
        ++m_count;
        if (!m_answer)
            m_answer = std::move(answer);
    }
    std::optional<Answer> m_answer;
    int m_count = 0;
};

// Runs every task at once on the calling thread, so a test sees the answer on return.
class InlineRuntime final : public Runtime {
  public:
    // The task finishes before spawn returns, and tasks it spawns run nested inside it. A caller
    // must therefore not hold a plain mutex that the task also locks.
    void spawn(std::function<void()> task) override { task(); }
    void spawn_blocking(std::function<void()> task) override { task(); }
    void post_to_ui(std::function<void()> task) override { task(); }
};

// A path scope of plain folder prefixes plus admitted paths; the real glob matching has
// its own tests where it lives. Paths are normalised the way the real guard does.
class FakeScopeGuard final : public ScopeGuard {
  public:
    // Compared as they stand with a resolved path, so give absolute, normalised folders with
    // symbolic links already resolved.
    std::vector<std::filesystem::path> allowed_folders;
    std::vector<std::string> allowed_url_prefixes{"https://", "http://", "mailto:", "tel:"};
    std::vector<std::filesystem::path> open_path_folders;
    std::vector<std::pair<std::filesystem::path, bool>> admitted;

    // Returns the normalised path rather than the one passed in: /data/a/../b comes back as
    // /data/b when no links are involved. Relative paths are refused, whatever the folders say,
    // and the error quotes the path as it was given.
    Result<std::filesystem::path> check_fs_path(std::string_view path) const override {
        std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        if (normal.is_absolute()) {
            std::error_code ec;
            // The weak form resolves links in the part that exists and accepts a missing tail, so
            // a file about to be created can be checked. On an error the purely lexical form is
            // used.
            auto resolved = std::filesystem::weakly_canonical(normal, ec);
            if (!ec)
                normal = resolved;
            for (const auto& [admitted_path, recursive] : admitted) {
                // A path admitted without the recursive flag covers only itself, not what lies
                // below it.
                if (normal == admitted_path || (recursive && is_below(normal, admitted_path)))
                    return normal;
            }
            for (const auto& folder : allowed_folders) {
                if (normal == folder || is_below(normal, folder))
                    return normal;
            }
        }
        return make_error("forbidden path: " + std::string(path));
    }
    void admit_fs_path(const std::filesystem::path& path, bool recursive) override {
        // Stored unchanged, while check_fs_path compares against resolved paths; an entry that
        // goes through a symbolic link would not match.
        admitted.emplace_back(path, recursive);
    }
    Result<void> check_open_url(std::string_view url) const override {
        for (const auto& prefix : allowed_url_prefixes) {
            // The comparison is case-sensitive, and substr shortens itself for a URL shorter than
            // the prefix, which then simply does not match.
            if (url.substr(0, prefix.size()) == prefix)
                return {};
        }
        return make_error("Not allowed to open url " + std::string(url));
    }
    // Works on the text of the path alone, without resolving links, and refuses the listed folder
    // itself: only what lies below it passes.
    Result<void> check_open_path(std::string_view path) const override {
        auto normal = std::filesystem::path(path).lexically_normal();
        for (const auto& folder : open_path_folders) {
            if (is_below(normal, folder))
                return {};
        }
        return make_error("Not allowed to open path " + std::string(path));
    }
    // Refuses every URL, so code that consults this guard takes its refusal path.
    Result<void> check_http_url(std::string_view url) const override {
        return make_error("url not allowed on the configured scope: " + std::string(url));
    }
    Result<void> check_shell_open(std::string_view target) const override {
        if (target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0)
            return {};
        return make_error("shell open refused: " + std::string(target));
    }

  private:
    // Compares whole path components, so /ab is not below /a: the relative path is ../ab. /a/x
    // gives x and passes, while /a itself gives a single dot and fails.
    static bool is_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
        auto rel = path.lexically_relative(folder);
        // The empty test must come first, because begin() of an empty path cannot be dereferenced.
        // An empty result arises, for instance, when one path is absolute and the other relative.
        return !rel.empty() && *rel.begin() != ".." && rel != ".";
    }
};

class FakeSecretStore final : public platform::SecretStore {
  public:
    // Keyed by service and account, in that order.
    std::map<std::pair<std::string, std::string>, std::string> items;
    std::optional<std::string> failure; // every call fails with this text when set
    // Counts successful saves and removes, including the removal of an item that was not there.
    // Loads and failed calls do not count.
    int writes = 0;

    // A missing item is a success holding an empty optional, which keeps it distinct from a
    // failing store.
    Result<std::optional<std::string>> load(const std::string& service,
                                            const std::string& account) override {
        std::lock_guard lock(m_mutex);
        if (failure)
            return make_error(*failure);
        auto it = items.find({service, account});
        if (it == items.end())
            return std::optional<std::string>{};
        return std::optional<std::string>{it->second};
    }
    Result<void> save(const std::string& service, const std::string& account,
                      const std::string& secret) override {
        std::lock_guard lock(m_mutex);
        // Checked before anything changes, so a failed call leaves both the items and the counter
        // alone.
        if (failure)
            return make_error(*failure);
        ++writes;
        items[{service, account}] = secret;
        return {};
    }
    Result<void> remove(const std::string& service, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        if (failure)
            return make_error(*failure);
        ++writes;
        items.erase({service, account});
        return {};
    }

  private:
    std::mutex m_mutex;
};

class FakeLauncher final : public platform::Launcher {
  public:
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
    // Stays in force for each call until reset; a failed call is not recorded.
    std::optional<std::string> failure;
    Result<void> open(const std::string& target) override {
        if (failure)
            return make_error(*failure);
        opened.push_back(target);
        return {};
    }
    Result<void> reveal(const std::string& path) override {
        if (failure)
            return make_error(*failure);
        revealed.push_back(path);
        return {};
    }
};

class FakeNotifier final : public platform::Notifier {
  public:
    std::vector<std::pair<std::string, std::string>> shown;
    // While set, show returns this text as its error and adds nothing to shown.
    std::optional<std::string> failure;
    Result<void> show(const std::string& title, const std::string& body) override {
        if (failure)
            return make_error(*failure);
        shown.emplace_back(title, body);
        return {};
    }
};

class FakeClipboard final : public platform::Clipboard {
  public:
    // Empty means that the clipboard holds no text, which differs from holding an empty string.
    std::optional<std::string> text;
    Result<std::optional<std::string>> read_text() override { return text; }
    Result<void> write_text(const std::string& value) override {
        text = value;
        return {};
    }
};

// Answers each dialog with the next scripted answer and records the options it got.
class FakeDialogs final : public platform::Dialogs {
  public:
    // Queue one answer for each dialog the code under test will open: the methods take the front
    // without checking for an empty queue.
    std::deque<Result<std::vector<std::filesystem::path>>> picks;
    std::deque<Result<std::optional<std::filesystem::path>>> saves;
    std::deque<Result<std::string>> buttons;
    std::vector<platform::OpenDialogOptions> open_requests;
    std::vector<platform::SaveDialogOptions> save_requests;
    std::vector<platform::MessageOptions> message_requests;

    void pick(platform::OpenDialogOptions options, PickedPaths done) override {
        open_requests.push_back(std::move(options));
        // The answer leaves the queue before the callback runs, so a callback that opens another
        // dialog gets the next answer instead of the same one.
        auto next = std::move(picks.front());
        picks.pop_front();
        done(std::move(next));
    }
    void choose_save_path(platform::SaveDialogOptions options, ChosenPath done) override {
        save_requests.push_back(std::move(options));
        auto next = std::move(saves.front());
        saves.pop_front();
        done(std::move(next));
    }
    void show_message(platform::MessageOptions options, PressedButton done) override {
        message_requests.push_back(std::move(options));
        auto next = std::move(buttons.front());
        buttons.pop_front();
        done(std::move(next));
    }
};

class FakeDeepLinkChannel final : public platform::DeepLinkChannel {
  public:
    // Set between receive and stop_receiving. A test can call it to play an arriving link.
    Receiver receiver;
    bool running_instance = false;
    std::vector<std::vector<std::string>> handed_over;
    Result<void> receive(Receiver r) override {
        receiver = std::move(r);
        return {};
    }
    void stop_receiving() override { receiver = nullptr; }
    // Returns true only when running_instance is set, which plays a second launch passing its
    // links on. False is a normal result rather than an error, and then nothing is recorded.
    Result<bool> hand_over(const std::vector<std::string>& urls) override {
        if (!running_instance)
            return false;
        handed_over.push_back(urls);
        return true;
    }
};

class FakeAppControl final : public platform::AppControl {
  public:
    std::vector<int> exits;
    int restarts = 0;
    std::optional<std::string> restart_error; // set to make the next restarts fail
    // Only records the code and returns, so statements after an exit call still run in a test.
    void exit(int code) override { exits.push_back(code); }
    Result<void> restart() override {
        if (restart_error) {
            return make_error(*restart_error);
        }
        ++restarts;
        return ok();
    }
};

struct EmittedEvent {
    std::string name;
    nlohmann::json payload;
};

// The application context with every service faked.
class FakeContext final : public PluginContext {
  public:
    // The services share the very objects held in the public fields, so a test inspects what the
    // plugin used. Pointing a public field at another object later does not change the service the
    // plugin gets.
    FakeContext() {
        m_services.clipboard = clipboard;
        m_services.notifier = notifier;
        m_services.launcher = launcher;
        m_services.secrets = secrets;
        m_services.dialogs = dialogs;
        m_services.deep_links = deep_links;
        m_services.app_control = app_control;
    }

    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeDeepLinkChannel> deep_links = std::make_shared<FakeDeepLinkChannel>();
    std::shared_ptr<FakeAppControl> app_control = std::make_shared<FakeAppControl>();
    FakeScopeGuard scope;
    InlineRuntime inline_runtime;
    AppInfo info{"Lumvo", "0.1.0", "dev.example.test"};
    std::vector<EmittedEvent> emitted;

    const AppInfo& app_info() const override { return info; }
    Runtime& runtime() override { return inline_runtime; }
    ScopeGuard& scopes() override { return scope; }
    platform::Services& services() override { return m_services; }
    // Locked so that several threads may emit at once. Reading emitted takes no lock, so do it
    // after those threads have finished.
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(m_emit_mutex);
        emitted.push_back({std::string(event), payload});
    }

  private:
    platform::Services m_services;
    std::mutex m_emit_mutex;
};

// Calls `command` of `plugin` as the bridge would and returns what the page receives.
inline std::shared_ptr<RecordingResponder> call(Plugin& plugin, std::string_view command,
                                                nlohmann::json args = nlohmann::json::object(),
                                                Bytes body = {}) {
    // Held here as well as in the invocation, so it stays usable after the invocation has been
    // moved into the plugin.
    auto responder = std::make_shared<RecordingResponder>();
    Invocation invocation;
    // Gives the full command name: plugin store with command get becomes plugin:store|get. The
    // plugin's handle receives only the short name.
    invocation.command = "plugin:" + std::string(plugin.name()) + "|" + std::string(command);
    invocation.args = std::move(args);
    invocation.body = std::move(body);
    invocation.window_label = "main";
    invocation.responder = responder;
    bool taken = plugin.handle(command, std::move(invocation));
    // An unknown command still gets an answer, so a test can read a rejection instead of finding
    // none.
    if (!taken)
        responder->reject("Command " + std::string(command) + " not found");
    return responder;
}

// Temporary folder removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "plugin-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
        // buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        m_path = ::mkdtemp(name.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor; a folder that cannot be removed is left behind.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

} // namespace framework::plugins::testing

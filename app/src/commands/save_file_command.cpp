/*
 * Saves bytes from the page as a file in the user's downloads folder and answers with its full
 * path. Arguments, name and folder are settled first, each failure rejecting at once through the
 * call itself. The write then runs as a blocking task that owns the path and the bytes, and from
 * there on the answer goes through a shared BlockingReply.
 */
#include "command_arguments.hpp"
#include "commands.hpp"
#include "framework/atomic_file.hpp"
#include "framework/os_error.hpp"
#include "save_file_name.hpp"
#include "utf8.hpp"

#include <memory>

namespace lumvo::commands {

namespace {

constexpr const char* nul_in_name_text = "file name contained an unexpected NUL byte";
constexpr const char* background_failed_text = "background task failed";

// The page is told the system's text alone: "<description> (os error N)". The file gets
// 0666 less the process's umask, like any other file the user saves.
framework::Result<void> write_file_atomically(const std::string& path,
                                              const framework::Bytes& bytes) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return framework::write_file_atomically(
        path, content, {.describe = [](std::string_view, const std::filesystem::path&, int code) {
            return framework::os_error(code);
        }});
}

// Answers "background task failed" when the write task ends without answering: the
// runtime dropped it unrun, or it threw.
class BlockingReply {
  public:
    explicit BlockingReply(std::shared_ptr<framework::Responder> responder)
        : m_responder(std::move(responder)) {}
    // Runs when the last holder lets go, so it covers a task destroyed without ever having
    // started.
    ~BlockingReply() {
        if (!m_answered) {
            m_responder->reject(background_failed_text);
        }
    }
    // A copy would have a destructor of its own and could answer the call a second time.
    BlockingReply(const BlockingReply&) = delete;
    BlockingReply& operator=(const BlockingReply&) = delete;

    void resolve(nlohmann::json value) {
        // Set before the responder is called, so that a throw from it does not make the destructor
        // send a second answer.
        m_answered = true;
        m_responder->resolve(std::move(value));
    }
    void reject(std::string message) {
        m_answered = true;
        m_responder->reject(std::move(message));
    }

  private:
    std::shared_ptr<framework::Responder> m_responder;
    bool m_answered = false;
};

} // namespace

void save_file(const CommandEnvironment& environment, framework::Invocation call) {
    CommandArguments arguments("save_file", call);
    auto name = arguments.string("fileName");
    if (!name.has_value()) {
        return call.reject(name.error().message);
    }
    auto content = arguments.byte_sequence("content");
    if (!content.has_value()) {
        return call.reject(content.error().message);
    }
    auto bare = check_bare_file_name(name.value());
    if (!bare.has_value()) {
        return call.reject(bare.error().message);
    }
    auto folder = environment.services.user_folders->downloads();
    if (!folder.has_value()) {
        return call.reject(folder.error().message);
    }
    std::string path = folder.value().string() + "/" + name.value();
    // check_bare_file_name lets NUL through, but system calls end a path at the first one:
    // "a.txt", NUL, ".png" would be written as "a.txt".
    if (name.value().find('\0') != std::string::npos) {
        return call.reject(nul_in_name_text);
    }
    // Shared because spawn_blocking takes a std::function, whose target must be copyable, and
    // BlockingReply is not.
    auto reply = std::make_shared<BlockingReply>(call.responder);
    environment.runtime.spawn_blocking(
        [reply, path = std::move(path), bytes = std::move(content.value())] {
            try {
                auto written = write_file_atomically(path, bytes);
                if (!written.has_value()) {
                    return reply->reject(written.error().message);
                }
                // A path's bytes need not be UTF-8, but JSON text must be; only the reply is
                // converted, after the file is written.
                reply->resolve(to_utf8_lossy(path));
            } catch (const std::exception&) {
                // Left to BlockingReply's "background task failed".
            }
        });
}

} // namespace lumvo::commands

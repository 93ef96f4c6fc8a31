/*
 * Declares service implementations with two sides: the overrides, which code under test calls
 * through the service interfaces, and extra members, through which a test prepares answers and
 * reads back what happened. Each recorder has its own lock and its own failure, so making one fail
 * does not affect the others. The fixed classes take their answers at construction and offer no
 * way to change them.
 */
#pragma once

#include "framework/platform/services.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// In-memory stand-ins for the desktop services: each records what it was asked and
// answers from what a test put into it. Safe from any thread.
namespace framework::platform::headless {

// Reads and writes share one text, so a successful write is what the next read returns.
class RecordingClipboard final : public Clipboard {
  public:
    Result<std::optional<std::string>> read_text() override;
    Result<void> write_text(const std::string& text) override;

    // nullopt empties the clipboard.
    void set_text(std::optional<std::string> text);
    std::optional<std::string> text() const;
    // Every later call fails with this text.
    void fail_with(std::string message);

  private:
    // Mutable so that the const accessor can lock it too.
    mutable std::mutex m_mutex;
    // nullopt is an empty clipboard, which differs from a stored empty string.
    std::optional<std::string> m_text;
    // Stays set once given, as no member resets it; a test that needs a working clipboard again
    // needs a new object.
    std::optional<std::string> m_failure;
};

struct Notification {
    std::string title;
    std::string body;
    // Lets a test compare the list from shown() with an expected one; title and body must both
    // match.
    bool operator==(const Notification&) const = default;
};

class RecordingNotifier final : public Notifier {
  public:
    Result<void> show(const std::string& title, const std::string& body) override;
    std::vector<Notification> shown() const;
    // Later show calls return this text as their error and are missing from shown().
    void fail_with(std::string message);

  private:
    mutable std::mutex m_mutex;
    std::vector<Notification> m_shown;
    std::optional<std::string> m_failure;
};

class RecordingLauncher final : public Launcher {
  public:
    Result<void> open(const std::string& target) override;
    Result<void> reveal(const std::string& path) override;
    std::vector<std::string> opened() const;
    std::vector<std::string> revealed() const;
    void fail_with(std::string message);

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_revealed;
    // Shared by open and reveal, so they cannot be made to fail separately.
    std::optional<std::string> m_failure;
};

// Answers with fixed values.
class FixedHostInfo final : public HostInfo {
  public:
    FixedHostInfo(std::optional<std::string> host_name, std::string platform,
                  std::optional<std::string> os_version);
    std::optional<std::string> host_name() override;
    std::string platform() override;
    std::optional<std::string> os_version() override;

  private:
    std::optional<std::string> m_host_name;
    std::string m_platform;
    std::optional<std::string> m_os_version;
};

class FixedUserFolders final : public UserFolders {
  public:
    // Takes a Result rather than a path, so a folder that cannot be found can be set up as well.
    explicit FixedUserFolders(Result<std::filesystem::path> downloads);
    Result<std::filesystem::path> downloads() override;

  private:
    Result<std::filesystem::path> m_downloads;
};

} // namespace framework::platform::headless

/*
 * Implements the in-memory services. The recorders lock their own mutex in each method, and their
 * service calls test the configured failure before touching any data, so a failed call leaves no
 * trace. The fixed services return what their constructors received and need no lock.
 */
#include "platform/headless/recording_services.hpp"

namespace framework::platform::headless {

Result<std::optional<std::string>> RecordingClipboard::read_text() {
    std::lock_guard lock(m_mutex);
    // The failure outranks the text. Without one, an empty clipboard is a successful read holding
    // nullopt.
    if (m_failure) {
        return Error{*m_failure};
    }
    return m_text;
}

Result<void> RecordingClipboard::write_text(const std::string& text) {
    std::lock_guard lock(m_mutex);
    // Returning here keeps the earlier text in place.
    if (m_failure) {
        return Error{*m_failure};
    }
    m_text = text;
    return ok();
}

// Does not lift a configured failure: the text changes, but read_text goes on failing.
void RecordingClipboard::set_text(std::optional<std::string> text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

// Ignores the failure, so a test can check that a refused write changed nothing.
std::optional<std::string> RecordingClipboard::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

void RecordingClipboard::fail_with(std::string message) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

Result<void> RecordingNotifier::show(const std::string& title, const std::string& body) {
    std::lock_guard lock(m_mutex);
    if (m_failure) {
        return Error{*m_failure};
    }
    m_shown.push_back({title, body});
    return ok();
}

// Returns a copy taken under the lock, so the caller can walk it while other threads add
// notifications.
std::vector<Notification> RecordingNotifier::shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void RecordingNotifier::fail_with(std::string message) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

Result<void> RecordingLauncher::open(const std::string& target) {
    std::lock_guard lock(m_mutex);
    if (m_failure) {
        return Error{*m_failure};
    }
    m_opened.push_back(target);
    return ok();
}

// Reveals and opens go to separate lists, so the order between the two kinds is not recorded.
Result<void> RecordingLauncher::reveal(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (m_failure) {
        return Error{*m_failure};
    }
    m_revealed.push_back(path);
    return ok();
}

std::vector<std::string> RecordingLauncher::opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::vector<std::string> RecordingLauncher::revealed() const {
    std::lock_guard lock(m_mutex);
    return m_revealed;
}

// One message serves both open and reveal; a second call replaces it.
void RecordingLauncher::fail_with(std::string message) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

FixedHostInfo::FixedHostInfo(std::optional<std::string> host_name, std::string platform,
                             std::optional<std::string> os_version)
    : m_host_name(std::move(host_name)), m_platform(std::move(platform)),
      m_os_version(std::move(os_version)) {}

std::optional<std::string> FixedHostInfo::host_name() {
    return m_host_name;
}

std::string FixedHostInfo::platform() {
    return m_platform;
}

std::optional<std::string> FixedHostInfo::os_version() {
    return m_os_version;
}

FixedUserFolders::FixedUserFolders(Result<std::filesystem::path> downloads)
    : m_downloads(std::move(downloads)) {}

// Hands out a copy of the stored result, so repeated calls give the same path or the same error.
Result<std::filesystem::path> FixedUserFolders::downloads() {
    return m_downloads;
}

} // namespace framework::platform::headless

#include "gobject_ptr.hpp"
#include "plugin_services_gtk.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace framework::platform::gtk {

namespace {

namespace fs = std::filesystem;

// A hand-over is a few URLs; anything larger is not one.
constexpr gsize max_message = 64 * 1024;
constexpr guint socket_timeout_seconds = 3;
// How long one incoming connection may take in all to deliver its URLs. The per-call timeout
// alone would let a peer that sends a byte now and then hold a thread for ever.
constexpr auto connection_deadline = std::chrono::seconds(2);
constexpr char acknowledgement[] = "ok\n";

GObjectPtr<GSocketAddress> socket_address(const fs::path& path) {
    return GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
}

// Reads until the peer closes its side, at most `max_message` bytes, and, when a deadline is
// given, gives up once it has passed.
std::optional<std::string>
read_message(GSocket* socket,
             std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    std::string message;
    char buffer[4096];
    for (;;) {
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                !g_socket_condition_timed_wait(socket, G_IO_IN, left.count(), nullptr, nullptr))
                return std::nullopt;
        }
        gssize got = g_socket_receive(socket, buffer, sizeof buffer, nullptr, nullptr);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return message;
        message.append(buffer, static_cast<size_t>(got));
        if (message.size() > max_message)
            return std::nullopt;
    }
}

bool send_all(GSocket* socket, std::string_view bytes) {
    while (!bytes.empty()) {
        gssize sent = g_socket_send(socket, bytes.data(), bytes.size(), nullptr, nullptr);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Only processes of this user may hand URLs over.
bool peer_is_this_user(GSocket* socket) {
    auto credentials = GObjectPtr<GCredentials>::adopt(g_socket_get_credentials(socket, nullptr));
    if (!credentials)
        return false;
    GError* error = nullptr;
    uid_t peer = g_credentials_get_unix_user(credentials.get(), &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return peer == ::getuid();
}

std::optional<std::vector<std::string>> parse_urls(const std::string& message) {
    auto value = nlohmann::json::parse(message, nullptr, false);
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> urls;
    for (const auto& item : value) {
        if (!item.is_string())
            return std::nullopt;
        urls.push_back(item.get<std::string>());
    }
    return urls;
}

// A folder that is removed, with whatever is left in it, when it goes out of scope.
class StagingFolder {
  public:
    explicit StagingFolder(fs::path path) : m_path(std::move(path)) {}
    ~StagingFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// Binds the socket where no other user can reach it: in a fresh 0700 folder beside `path`,
// narrowed to 0600 and only then moved into place, which also replaces a socket left
// behind by an instance that died. Narrowing the umask around bind() instead would give
// files that other threads create meanwhile the wrong mode.
Result<void> listen_privately(GSocketListener* listener, const fs::path& path) {
    std::string staging_name =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    if (::mkdtemp(staging_name.data()) == nullptr) {
        const int failure = errno;
        return make_error("failed to create a private folder beside " + path.string() + ": " +
                          std::strerror(failure));
    }
    const StagingFolder staging(staging_name);
    const fs::path staged = staging.path() / path.filename();

    GError* error = nullptr;
    if (!g_socket_listener_add_address(listener, socket_address(staged).get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error))
        return to_error(error, "failed to listen on " + path.string());
    if (::chmod(staged.c_str(), S_IRUSR | S_IWUSR) != 0 ||
        ::rename(staged.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        return make_error("failed to listen on " + path.string() + ": " + std::strerror(failure));
    }
    return {};
}

class GioDeepLinkChannel final : public DeepLinkChannel {
  public:
    explicit GioDeepLinkChannel(fs::path path) : m_path(std::move(path)) {}

    ~GioDeepLinkChannel() override {
        if (m_service) {
            g_socket_service_stop(m_service.get());
            g_socket_listener_close(G_SOCKET_LISTENER(m_service.get()));
            ::unlink(m_path.c_str());
        }
    }

    Result<void> receive(Receiver receiver) override {
        // Another instance already receives: a plain second start stays an instance of its
        // own and leaves the channel to the first.
        if (connect().has_value())
            return {};
        std::error_code ec;
        fs::create_directories(m_path.parent_path(), ec);

        {
            std::lock_guard lock(m_receiver_mutex);
            m_receiver = std::move(receiver);
        }
        // A thread per connection, each bounded by the connection deadline: slow peers can
        // no longer occupy a fixed pool and keep a real hand-over waiting.
        m_service = GObjectPtr<GSocketService>::adopt(g_threaded_socket_service_new(-1));
        if (auto listening = listen_privately(G_SOCKET_LISTENER(m_service.get()), m_path);
            !listening.has_value()) {
            m_service.reset();
            return listening;
        }
        g_signal_connect(m_service.get(), "run", G_CALLBACK(&GioDeepLinkChannel::serve), this);
        g_socket_service_start(m_service.get());
        return {};
    }

    void stop_receiving() override {
        std::lock_guard lock(m_receiver_mutex);
        m_receiver = nullptr;
    }

    Result<bool> hand_over(const std::vector<std::string>& urls) override {
        auto connection = connect();
        if (!connection.has_value())
            return false; // nobody receives: this process becomes the instance
        GSocket* socket = g_socket_connection_get_socket(connection.value().get());
        g_socket_set_timeout(socket, socket_timeout_seconds);
        if (!send_all(socket, nlohmann::json(urls).dump()) ||
            !g_socket_shutdown(socket, FALSE, TRUE, nullptr))
            return make_error("failed to hand the URLs to the running instance");
        auto reply = read_message(socket);
        if (!reply || *reply != acknowledgement)
            return make_error("the running instance did not take the URLs");
        return true;
    }

  private:
    Result<GObjectPtr<GSocketConnection>> connect() const {
        auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
        g_socket_client_set_timeout(client.get(), socket_timeout_seconds);
        auto address = socket_address(m_path);
        GError* error = nullptr;
        auto connection = GObjectPtr<GSocketConnection>::adopt(g_socket_client_connect(
            client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &error));
        if (!connection)
            return to_error(error, "no running instance");
        return connection;
    }

    // Runs on a thread of the service, one connection per thread.
    static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                          gpointer self) {
        auto* channel = static_cast<GioDeepLinkChannel*>(self);
        GSocket* socket = g_socket_connection_get_socket(connection);
        g_socket_set_timeout(socket, socket_timeout_seconds);
        if (!peer_is_this_user(socket))
            return TRUE;
        auto message = read_message(socket, std::chrono::steady_clock::now() + connection_deadline);
        auto urls = message ? parse_urls(*message) : std::nullopt;
        if (!urls)
            return TRUE;
        {
            std::lock_guard lock(channel->m_receiver_mutex);
            if (!channel->m_receiver)
                return TRUE;
            channel->m_receiver(std::move(*urls));
        }
        send_all(socket, acknowledgement);
        return TRUE;
    }

    const fs::path m_path;
    GObjectPtr<GSocketService> m_service;
    std::mutex m_receiver_mutex;
    Receiver m_receiver;
};

} // namespace

std::shared_ptr<DeepLinkChannel> make_deep_link_channel(fs::path socket_path) {
    return std::make_shared<GioDeepLinkChannel>(std::move(socket_path));
}

fs::path default_deep_link_socket(const std::string& identifier) {
    return fs::path(g_get_user_runtime_dir()) / (identifier + ".deep-link");
}

} // namespace framework::platform::gtk

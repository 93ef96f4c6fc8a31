#include "framework/os_error.hpp"
#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/gobject_ptr.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gio/gio.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>

extern char** environ;

namespace framework::platform::gtk {

namespace {

constexpr const char* nul_text = "nul byte found in provided data";
// How long the file manager may take to answer before the folder is opened instead.
constexpr int show_items_timeout_ms = 5000;

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attributes; }

  private:
    posix_spawnattr_t m_attributes;
};

class SpawnFileActions {
  public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

// GLib reaps the launcher when it exits, so no zombie is left behind and nobody waits.
void forget_child(GPid pid, gint, gpointer) {
    g_spawn_close_pid(pid);
}

// Starts `program` with one argument, without a shell: in a session of its own (so it
// outlives us and no terminal signal of ours reaches it), with its standard streams on
// the null device, the signal mask and dispositions reset, and our environment and
// working folder.
Result<void> spawn_detached(const std::string& program, const std::string& argument) {
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    SpawnAttributes attributes;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(attributes.get(), &no_signals);
    posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
    posix_spawnattr_setflags(attributes.get(),
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program_copy = program;
    std::string argument_copy = argument;
    char* argv[] = {program_copy.data(), argument_copy.data(), nullptr};
    pid_t pid = 0;
    const int status =
        posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv, environ);
    if (status != 0) {
        return os_error(status);
    }
    g_child_watch_add(pid, forget_child, nullptr);
    return ok();
}

class XdgLauncher final : public Launcher {
  public:
    explicit XdgLauncher(std::string program) : m_program(std::move(program)) {}

    Result<void> open(const std::string& target) override {
        if (target.find('\0') != std::string::npos) {
            return Error{nul_text};
        }
        return spawn_detached(m_program, target);
    }

    // The file manager's D-Bus interface selects the item; a desktop without one gets
    // the containing folder opened instead.
    Result<void> reveal(const std::string& path) override {
        if (path.find('\0') != std::string::npos) {
            return Error{nul_text};
        }
        const std::filesystem::path absolute = std::filesystem::absolute(path);
        if (show_item(absolute)) {
            return ok();
        }
        return open(absolute.parent_path().string());
    }

  private:
    static bool show_item(const std::filesystem::path& path) {
        auto bus = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) {
            return false;
        }
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
        GCharPtr uri(g_file_get_uri(file.get()));
        const gchar* uris[] = {uri.get(), nullptr};
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, nullptr));
        return reply != nullptr;
    }

    std::string m_program;
};

} // namespace

std::shared_ptr<Launcher> make_launcher(std::string program) {
    return std::make_shared<XdgLauncher>(std::move(program));
}

} // namespace framework::platform::gtk

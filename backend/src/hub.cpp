/*
 * Prepares the data folder, builds the one Hub and passes events on to its observers. Hub::create
 * works in a fixed order: folder, exclusive lock, blob folders, database, migration, JWT secret,
 * admin token. The first step that reports an error ends it, and no Hub exists. Observers are kept
 * as weak pointers under their own mutex, and the notify methods call them from a copy of the
 * list, after that mutex is released.
 */
#include "hub.hpp"

#include "s3/blob_store.hpp"
#include "util/crypto.hpp"
#include "util/private_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvo::backend {

namespace {

// The HS256 key: from the configuration, else made once and kept beside the database
// (mode 0600), so tokens survive a restart and no key is built into the program.
lumvo::Result<std::string> load_or_make_jwt_secret(const Config& config) {
    if (!config.jwt_secret.empty())
        return config.jwt_secret;
    const std::string path = config.data_dir + "/jwt-secret";
    std::ifstream in(path);
    std::string secret;
    // A missing file, or a first line under 32 characters, leads to a new key that is written to
    // the same path. getline strips the newline that is added on writing, so later runs get the
    // same key as the first.
    if (in && std::getline(in, secret) && secret.size() >= 32)
        return secret;
    secret = crypto::random_hex(32);
    LUMVO_TRY_VOID(write_private_file(path, secret + "\n"));
    return secret;
}

// Used both for the writer in create and for the reader pool in the constructor: the two must open
// the same file.
std::string database_path(const Config& config) {
    return config.data_dir + "/lumvo-backend.sqlite3";
}

} // namespace

// m_readers needs m_config, because the parameter has been moved from by then. This relies on
// hub.hpp declaring m_config before m_readers, as members are initialised in declaration order.
Hub::Hub(Config config, lumvo::UniqueFd data_lock, Database db, std::string jwt_secret,
         std::string admin_token)
    : m_config(std::move(config)), m_data_lock(std::move(data_lock)), m_db(std::move(db)),
      m_readers(database_path(m_config)), m_jwt_secret(std::move(jwt_secret)),
      m_admin_token(std::move(admin_token)) {}

lumvo::Result<std::unique_ptr<Hub>> Hub::create(Config config) {
    std::error_code ec;
    std::filesystem::create_directories(config.data_dir, ec);
    if (ec)
        return lumvo::make_error("cannot create " + config.data_dir + ": " + ec.message());
    ::chmod(config.data_dir.c_str(), 0700);
    // A second server on the same folder would sweep the first one's uploads in progress
    // and write the same database beside it.
    const std::string lock_path = config.data_dir + "/lock";
    lumvo::UniqueFd data_lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!data_lock.valid())
        return lumvo::make_error("cannot open " + lock_path + ": " + std::strerror(errno));
    // LOCK_NB makes a second server fail at once instead of waiting. The kernel drops the lock
    // when its holder exits, even in a crash, so a leftover lock file does not stop the next
    // start.
    if (::flock(data_lock.get(), LOCK_EX | LOCK_NB) != 0)
        return lumvo::make_error("another lumvo-backend is using " + config.data_dir);
    const BlobStore blobs(config.data_dir + "/blobs");
    LUMVO_TRY_VOID(blobs.ensure_folders());
    // Nothing is uploading yet: whatever is in the uploads folder was cut off by a crash.
    LUMVO_TRY_VOID(blobs.sweep_incoming());
    LUMVO_TRY(db, Database::open(database_path(config)));
    // Runs before the Hub and its reader pool exist, so no reader meets the old schema.
    LUMVO_TRY_VOID(db.migrate());
    LUMVO_TRY(secret, load_or_make_jwt_secret(config));
    std::string admin_token =
        config.admin_token.empty() ? crypto::random_token(24) : config.admin_token;
    // The constructor is private, so make_unique could not call it. config is moved here and must
    // not be read afterwards.
    return std::unique_ptr<Hub>(new Hub(std::move(config), std::move(data_lock), std::move(db),
                                        std::move(secret), std::move(admin_token)));
}

// Keeps no observer alive: the caller must hold the shared pointer for as long as it wants events.
void Hub::add_observer(const std::shared_ptr<HubObserver>& observer) {
    std::lock_guard lock(m_observer_mutex);
    m_observers.push_back(observer);
}

// Also clears out entries whose observer is gone. A notification that has already copied the list
// can still reach the observer after this returns.
void Hub::remove_observer(const HubObserver* observer) {
    std::lock_guard lock(m_observer_mutex);
    std::erase_if(m_observers, [&](const std::weak_ptr<HubObserver>& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == observer;
    });
}

// The strong pointers keep each observer alive until the caller's loop is over.
std::vector<std::shared_ptr<HubObserver>> Hub::live_observers() {
    std::lock_guard lock(m_observer_mutex);
    std::vector<std::shared_ptr<HubObserver>> out;
    for (const auto& weak : m_observers)
        if (auto strong = weak.lock())
            out.push_back(std::move(strong));
    return out;
}

void Hub::notify_transfer_inserted(const TransferRecord& record) {
    for (const auto& observer : live_observers())
        observer->on_transfer_inserted(record);
}

void Hub::notify_sessions_ended(const std::string& user_id) {
    for (const auto& observer : live_observers())
        observer->on_sessions_ended(user_id);
}

void Hub::notify_pairing_wakeup(const std::string& channel_id, std::string_view event) {
    for (const auto& observer : live_observers())
        observer->on_pairing_wakeup(channel_id, event);
}

} // namespace lumvo::backend

#pragma once

#include "admin/faults.hpp"
#include "admin/request_log.hpp"
#include "config.hpp"
#include "store/database.hpp"
#include "store/reader_pool.hpp"
#include "store/records.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <lumvo_server/result.hpp>
#include <lumvo_server/unique_fd.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumvo::backend {
namespace realtime {
class Service;
}

// Told about events other parts of the server react to (the realtime service). Called
// on whichever I/O thread caused the event, outside the hub's locks: an observer must not
// block, and posts to its own sessions' strands.
class HubObserver {
  public:
    virtual ~HubObserver() = default;
    // A `transfers` row was inserted (through the web API).
    virtual void on_transfer_inserted(const TransferRecord& record) = 0;
    // A pairing channel changed so its desktop should check the status at once:
    // `event` is "ready" or "paired", for the broadcast "pairing" {e: event} on
    // "pair:<channel_id>".
    virtual void on_pairing_wakeup(const std::string& channel_id, std::string_view event) = 0;
    // One or more sessions of the account ended (revoked, or a refresh token was reused):
    // whatever their tokens admitted must stop.
    virtual void on_sessions_ended(const std::string& user_id) = 0;
};

// The one shared object of the server, in the manner of Beast's chat-multi example: the
// configuration, the SQLite writer (serialised by a mutex) and its read-only companions,
// the request log, the fault table and the observers.
class Hub {
  public:
    static lumvo::Result<std::unique_ptr<Hub>> create(Config config);

    const Config& config() const { return m_config; }
    const std::string& jwt_secret() const { return m_jwt_secret; }
    const std::string& admin_token() const { return m_admin_token; }
    std::string blob_dir() const { return m_config.data_dir + "/blobs"; }

    // Runs `work` with the database while holding the lock. Everything `work` does is one
    // step to every other caller, so it may read, decide and write.
    template <typename Work> auto with_db(Work&& work) {
        std::lock_guard lock(m_db_mutex);
        return work(m_db);
    }
    // Runs `work`, which only reads, on a connection of its own without the lock: it sees
    // every write committed before it started. When no reader can be opened the writer's
    // connection answers instead, so a read never fails for want of one.
    template <typename Work> auto with_reader(Work&& work) {
        auto lease = m_readers.acquire();
        if (!lease.has_value())
            return with_db(work);
        return work(lease.value().db());
    }
    // Runs `work` with the database in one transaction (Database::transaction) while
    // holding the lock.
    template <typename Work> auto with_transaction(Work&& work) {
        return with_db([&](Database& db) { return db.transaction([&] { return work(db); }); });
    }

    // Uploads whose bodies are being written to disk at once; the next one waits for a slot
    // before any of its body is read, so disk use has a bound.
    static constexpr int max_uploads_in_flight = 8;
    bool try_begin_upload() {
        int now = m_uploads_in_flight.load();
        while (now < max_uploads_in_flight)
            if (m_uploads_in_flight.compare_exchange_weak(now, now + 1))
                return true;
        return false;
    }
    void end_upload() { --m_uploads_in_flight; }

    // Threads for requests that hash a password (a tenth of a second of CPU each): they run
    // here, at most this many at once, instead of on the network threads.
    boost::asio::thread_pool& password_work() { return m_password_work; }

    RequestLog& request_log() { return m_request_log; }
    FaultTable& faults() { return m_faults; }

    // The realtime service, once started; WebSocket upgrades are handed to it.
    void set_realtime(std::shared_ptr<realtime::Service> service) {
        m_realtime = std::move(service);
    }
    const std::shared_ptr<realtime::Service>& realtime() const { return m_realtime; }

    void add_observer(const std::shared_ptr<HubObserver>& observer);
    void remove_observer(const HubObserver* observer);
    void notify_transfer_inserted(const TransferRecord& record);
    void notify_pairing_wakeup(const std::string& channel_id, std::string_view event);
    void notify_sessions_ended(const std::string& user_id);

  private:
    Hub(Config config, lumvo::UniqueFd data_lock, Database db, std::string jwt_secret,
        std::string admin_token);
    std::vector<std::shared_ptr<HubObserver>> live_observers();

    Config m_config;
    // Held for the hub's life: one data folder belongs to one lumvo-backend.
    lumvo::UniqueFd m_data_lock;
    std::mutex m_db_mutex;
    Database m_db;
    ReaderPool m_readers;
    std::string m_jwt_secret;
    std::string m_admin_token;
    RequestLog m_request_log;
    std::atomic<int> m_uploads_in_flight{0};
    boost::asio::thread_pool m_password_work{
        std::max<std::size_t>(2, std::thread::hardware_concurrency() / 4)};
    FaultTable m_faults;
    std::mutex m_observer_mutex;
    std::vector<std::weak_ptr<HubObserver>> m_observers;
    std::shared_ptr<realtime::Service> m_realtime;
};

} // namespace lumvo::backend

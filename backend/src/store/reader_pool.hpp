#pragma once

#include "store/database.hpp"

#include <lumvo_server/result.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumvo::backend {

// Read-only connections lent out one request at a time, so reads run side by side on the
// I/O threads instead of queueing behind the writer's lock. A connection is opened the
// first time every existing one is lent out, so the pool grows to the number of threads
// that read at once and no further.
class ReaderPool {
  public:
    class Lease {
      public:
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) noexcept = default;
        ~Lease();
        Database& db() { return *m_db; }

      private:
        friend class ReaderPool;
        Lease(ReaderPool& pool, std::unique_ptr<Database> db)
            : m_pool(&pool), m_db(std::move(db)) {}
        ReaderPool* m_pool;
        std::unique_ptr<Database> m_db;
    };

    explicit ReaderPool(std::string path) : m_path(std::move(path)) {}

    // An idle connection, or a new one; an error only when a new one cannot be opened.
    lumvo::Result<Lease> acquire();

  private:
    void give_back(std::unique_ptr<Database> db);

    std::string m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Database>> m_idle;
};

} // namespace lumvo::backend

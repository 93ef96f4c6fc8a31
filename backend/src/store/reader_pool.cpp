/*
 * Keeps idle read-only connections in a list: acquire takes the one returned last or opens
 * another, and a Lease puts its connection back when destroyed, so the pool must outlive its
 * leases.
 */
#include "store/reader_pool.hpp"

namespace lumvo::backend {

ReaderPool::Lease::~Lease() {
    // A moved-from lease holds no connection and returns nothing.
    if (m_db)
        m_pool->give_back(std::move(m_db));
}

lumvo::Result<ReaderPool::Lease> ReaderPool::acquire() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    // Opened after the lock is released, so other threads need not wait for it.
    LUMVO_TRY(opened, Database::open_reader(m_path));
    return Lease(*this, std::make_unique<Database>(std::move(opened)));
}

void ReaderPool::give_back(std::unique_ptr<Database> db) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(db));
}

} // namespace lumvo::backend

#include "store/reader_pool.hpp"

namespace lumvo::backend {

ReaderPool::Lease::~Lease() {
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
    auto opened = Database::open_reader(m_path);
    if (!opened.has_value())
        return opened.error();
    return Lease(*this, std::make_unique<Database>(std::move(opened.value())));
}

void ReaderPool::give_back(std::unique_ptr<Database> db) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(db));
}

} // namespace lumvo::backend

/*
 * Gathers an upload's bytes in a pending buffer and writes them to the file a whole piece at a
 * time. append calls flush when the buffer is full, and the reader's finish calls it once more for
 * the remainder.
 */
#include "net/upload_body.hpp"

#include <algorithm>
#include <fcntl.h>

namespace lumvo::backend {

void UploadFileBody::reader::append(const char* data, std::size_t size,
                                    boost::beast::error_code& ec) {
    auto& pending = m_body.m_pending;
    while (size > 0) {
        // With 250 KiB pending and 16 KiB arriving, 6 KiB complete the piece and are flushed, then
        // 10 KiB start the next one.
        const std::size_t taken = std::min(size, piece_size - pending.size());
        pending.insert(pending.end(), data, data + taken);
        m_body.m_received += taken;
        data += taken;
        size -= taken;
        if (pending.size() == piece_size) {
            flush(ec);
            if (ec)
                return;
        }
    }
}

void UploadFileBody::reader::flush(boost::beast::error_code& ec) {
    ec = {};
    auto& pending = m_body.m_pending;
    // An upload that is empty or an exact multiple of the piece size has nothing left at finish.
    if (pending.empty())
        return;
    m_body.m_file.write(pending.data(), pending.size(), ec);
    if (ec)
        return;
    m_body.m_written += pending.size();
    pending.clear();
    // Only starts the writeback; the fsync before the commit still waits for all of it.
    if (m_body.m_written - m_body.m_writeback_from >= writeback_step) {
        ::sync_file_range(m_body.m_file.native_handle(),
                          static_cast<off64_t>(m_body.m_writeback_from),
                          static_cast<off64_t>(m_body.m_written - m_body.m_writeback_from),
                          SYNC_FILE_RANGE_WRITE);
        m_body.m_writeback_from = m_body.m_written;
    }
}

} // namespace lumvo::backend

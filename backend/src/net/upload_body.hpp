#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <vector>

namespace lumvo::backend {

// An upload's body, streamed to a file. The parser hands over one TLS record (16 KiB) at a
// time; this body gathers them into 256 KiB writes, and asks the kernel to start writing
// each 8 MiB out to the disk as soon as it is in the file, so the fsync that ends the
// upload waits for the last pieces instead of the whole object.
struct UploadFileBody {
    static constexpr std::size_t piece_size = 256 * 1024;
    static constexpr std::uint64_t writeback_step = 8 * 1024 * 1024;

    class value_type {
      public:
        void open(const char* path, boost::beast::error_code& ec) {
            m_file.open(path, boost::beast::file_mode::write, ec);
        }
        boost::beast::file& file() { return m_file; }
        // The bytes received so far (all of them, once the parser is done).
        std::uint64_t size() const { return m_received; }

      private:
        friend struct UploadFileBody;
        boost::beast::file m_file;
        std::uint64_t m_received = 0;
        std::uint64_t m_written = 0;
        std::uint64_t m_writeback_from = 0;
        std::vector<char> m_pending;
    };

    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : m_body(body) {}

        void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) {
            m_body.m_pending.reserve(piece_size);
            ec = {};
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            ec = {};
            std::size_t taken = 0;
            for (auto it = boost::asio::buffer_sequence_begin(buffers);
                 it != boost::asio::buffer_sequence_end(buffers); ++it) {
                boost::asio::const_buffer piece = *it;
                taken += piece.size();
                append(static_cast<const char*>(piece.data()), piece.size(), ec);
                if (ec)
                    return taken;
            }
            return taken;
        }

        void finish(boost::beast::error_code& ec) { flush(ec); }

      private:
        void append(const char* data, std::size_t size, boost::beast::error_code& ec);
        void flush(boost::beast::error_code& ec);
        value_type& m_body;
    };
};

} // namespace lumvo::backend

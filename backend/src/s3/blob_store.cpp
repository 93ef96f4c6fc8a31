#include "s3/blob_store.hpp"

#include "util/crypto.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace lumvo::backend {

namespace {
constexpr std::array<std::string_view, 2> buckets{"transfers", "transfer-blobs"};
}

bool BlobStore::is_known_bucket(std::string_view bucket) {
    for (auto known : buckets)
        if (bucket == known)
            return true;
    return false;
}

bool BlobStore::is_acceptable_key(std::string_view key) {
    if (key.empty() || key.size() > 1024 || key.front() == '/' || key.back() == '/')
        return false;
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
    std::size_t start = 0;
    for (;;) {
        auto slash = key.find('/', start);
        auto segment = key.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

framework::Result<void> BlobStore::ensure_buckets() const {
    for (auto bucket : buckets) {
        std::error_code ec;
        std::filesystem::create_directories(m_root + "/" + std::string(bucket), ec);
        if (ec)
            return framework::make_error("cannot create bucket folder: " + ec.message());
    }
    return framework::ok();
}

std::string BlobStore::object_path(std::string_view bucket, std::string_view key) const {
    return m_root + "/" + std::string(bucket) + "/" + crypto::to_hex(crypto::sha256(key));
}

framework::Result<void> BlobStore::commit(const std::string& temporary, std::string_view bucket,
                                          std::string_view key) const {
    const std::string target = object_path(bucket, key);
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return framework::make_error(std::string("cannot store object: ") + std::strerror(errno));
    // Make the new name durable too.
    int dir = ::open((m_root + "/" + std::string(bucket)).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return framework::ok();
}

bool BlobStore::remove(std::string_view bucket, std::string_view key) const {
    return std::remove(object_path(bucket, key).c_str()) == 0;
}

} // namespace lumvo::backend

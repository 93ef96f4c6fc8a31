/*
 * Keeps objects as files named by the hash of their key, one folder for each bucket, with a
 * separate folder for uploads in progress. ensure_folders has to run first, as the other steps
 * expect the folders to exist. An upload is written to a path from new_incoming_path and becomes
 * visible when commit renames it. The class holds no state but its root path, so separate
 * instances on the same root see the same objects.
 */
#include "s3/blob_store.hpp"

#include "util/crypto.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <lumvo_server/unique_fd.hpp>
#include <unistd.h>
#include <vector>

namespace lumvo::backend {

namespace {
// A name added here is accepted by is_known_bucket and gets its folder from ensure_folders.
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
    // unsigned char keeps bytes from 0x80 up from turning negative and failing the 0x20 test, so
    // UTF-8 keys pass.
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
    std::size_t start = 0;
    for (;;) {
        auto slash = key.find('/', start);
        // "a/../b" fails at its second segment and "a//b" at the empty one. For the last segment
        // slash is npos, and substr stops at the end of the key.
        auto segment = key.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

lumvo::Result<void> BlobStore::ensure_folders() const {
    std::vector<std::string> folders{incoming_dir()};
    for (auto bucket : buckets)
        folders.push_back(m_root + "/" + std::string(bucket));
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that already exists is no error, so this can run at each start.
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return lumvo::make_error("cannot create " + folder + ": " + ec.message());
    }
    return lumvo::ok();
}

lumvo::Result<std::size_t> BlobStore::sweep_incoming() const {
    std::error_code ec;
    std::filesystem::directory_iterator entries(incoming_dir(), ec);
    std::size_t removed = 0;
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        std::error_code type_ec;
        // symlink_status does not follow links, so links are skipped like folders. Its separate
        // error code lets one unreadable entry be passed over without ending the loop.
        const auto type = entries->symlink_status(type_ec).type();
        if (type_ec || type != std::filesystem::file_type::regular)
            continue;
        if (std::filesystem::remove(entries->path(), ec))
            ++removed;
    }
    if (ec)
        return lumvo::make_error("cannot clear " + incoming_dir() + ": " + ec.message());
    return removed;
}

std::string BlobStore::new_incoming_path() const {
    return incoming_dir() + "/" + crypto::random_hex(16) + ".part";
}

std::string BlobStore::object_path(std::string_view bucket, std::string_view key) const {
    return m_root + "/" + std::string(bucket) + "/" + crypto::to_hex(crypto::sha256(key));
}

lumvo::Result<void> BlobStore::commit(const std::string& temporary, std::string_view bucket,
                                      std::string_view key) const {
    const std::string target = object_path(bucket, key);
    // rename replaces an object already stored under the same key, and readers see either the old
    // file or the new one. On failure the temporary file stays where it was.
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return lumvo::make_error(std::string("cannot store object: ") + std::strerror(errno));
    // Make the new name durable too.
    const lumvo::UniqueFd dir(
        ::open((m_root + "/" + std::string(bucket)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return lumvo::ok();
}

bool BlobStore::remove(std::string_view bucket, std::string_view key) const {
    return std::remove(object_path(bucket, key).c_str()) == 0;
}

} // namespace lumvo::backend

/*
 * Carries out file and folder operations through system calls and std::filesystem, and reports
 * failures as error results that name the path. The functions share no state and can be called in
 * any order. None of them consults the file-system scope, so that decision has to be made before a
 * path gets here.
 */
#include "file_operations.hpp"

#include "framework/large_buffer.hpp"
#include "framework/os_error.hpp"
#include "framework/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework::plugins::file_operations {

namespace fs = std::filesystem;
using nlohmann::json;

Result<Bytes> read_whole_file(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return os_error("failed to open file", path, errno);
    struct stat info {};
    // Asking the open descriptor rather than the path describes the very file being read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        return os_error("failed to read file", path, errno);
    // Opening a folder for reading succeeds, so a folder has to be recognised here.
    if (S_ISDIR(info.st_mode))
        return os_error("failed to read file", path, EISDIR);
    // One byte beyond the size: a file of exactly that size ends with a read of 0 into room
    // that is already there. A file that grew meanwhile is read to its end all the same.
    Bytes bytes = make_large_buffer(static_cast<size_t>(info.st_size) + 1);
    size_t used = 0;
    for (;;) {
        // A full buffer must grow before the next read: a read into no room returns 0 and would
        // pass for the end of the file. A file of 5 bytes gets a buffer of 6, so reads of 5 and 0
        // finish without growth; a file that grew gains 1 MiB of room at a time.
        if (used == bytes.size())
            bytes.resize(used + (1 << 20));
        ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error("failed to read file", path, errno);
        }
        if (got == 0) {
            // Cuts off the room that was not filled, at least the one spare byte when the size was
            // right.
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<size_t>(got);
    }
}

Result<void> write_whole_file(const fs::path& path, const Bytes& bytes, WriteOptions options) {
    // Existing content is either kept and added to or dropped on opening. With neither `create`
    // nor `create_new`, a missing file is an error.
    int flags = O_WRONLY | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC);
    // `create_new` takes precedence over `create`: O_EXCL makes the open fail if the path already
    // exists.
    if (options.create_new)
        flags |= O_CREAT | O_EXCL;
    else if (options.create)
        flags |= O_CREAT;
    UniqueFd fd(::open(path.c_str(), flags, 0644));
    if (!fd.valid())
        return os_error("failed to open file", path, errno);
    const auto* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd.get(), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error("failed to write file", path, errno);
        }
        // A write may be partial, so both the position and the remainder move by what was actually
        // taken.
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Closing can report a write error that came late. The destructor could not return it, hence
    // the explicit close.
    if (fd.close() != 0)
        return os_error("failed to write file", path, errno);
    return {};
}

namespace {

// Drops the part below a millisecond: 12 s and 345678901 ns give 12000 + 345 = 12345.
json milliseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

} // namespace

Result<json> file_info(const fs::path& path, bool follow_links) {
    struct stat info {};
    // `stat` describes what a link points to, so `isSymlink` is then false; `lstat` describes the
    // link itself, so `isFile` and `isDirectory` are false for a link.
    int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0)
        return os_error("failed to get information about", path, errno);
    // `readonly` reflects the owner's write bit alone, not whether this process may write. `mode`
    // is the full value, with the file type bits beside the permissions.
    return json{
        {"isFile", S_ISREG(info.st_mode)},
        {"isDirectory", S_ISDIR(info.st_mode)},
        {"isSymlink", S_ISLNK(info.st_mode)},
        {"size", info.st_size},
        {"mtime", milliseconds(info.st_mtim)},
        {"atime", milliseconds(info.st_atim)},
        {"birthtime", nullptr},
        {"readonly", (info.st_mode & S_IWUSR) == 0},
        {"dev", info.st_dev},
        {"ino", info.st_ino},
        {"mode", info.st_mode},
        {"nlink", info.st_nlink},
        {"uid", info.st_uid},
        {"gid", info.st_gid},
        {"rdev", info.st_rdev},
        {"blksize", info.st_blksize},
        {"blocks", info.st_blocks},
    };
}

Result<json> list_folder(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return os_error("failed to read folder", path, ec);
    auto entries = json::array();
    // A failed increment turns the iterator into the end iterator, so the loop stops as it does
    // after the last entry; the check of `ec` behind it tells the two apart.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        std::error_code ignored;
        // `is_directory` and `is_regular_file` follow links, so a link is excluded first and
        // listed as a link only. An entry that cannot be examined stays in the list with false
        // values.
        bool is_link = entry.is_symlink(ignored);
        entries.push_back({{"name", entry.path().filename().string()},
                           {"isDirectory", !is_link && entry.is_directory(ignored)},
                           {"isFile", !is_link && entry.is_regular_file(ignored)},
                           {"isSymlink", is_link}});
    }
    if (ec)
        return os_error("failed to read folder", path, ec);
    return entries;
}

// With `recursive`, missing parents are created and an existing folder is no error. Without it,
// either case fails.
Result<void> make_folder(const fs::path& path, bool recursive) {
    std::error_code ec;
    if (recursive)
        fs::create_directories(path, ec);
    else if (::mkdir(path.c_str(), 0755) != 0)
        return os_error("failed to create folder", path, errno);
    if (ec)
        return os_error("failed to create folder", path, ec);
    return {};
}

// With `recursive`, a path that does not exist counts as removed; without it, that is an error.
Result<void> remove(const fs::path& path, bool recursive) {
    std::error_code ec;
    if (recursive) {
        fs::remove_all(path, ec);
        if (ec)
            return os_error("failed to remove", path, ec);
        return {};
    }
    // A folder goes only when empty, as without `recursive` nothing below it may be lost.
    if (::remove(path.c_str()) != 0)
        return os_error("failed to remove", path, errno);
    return {};
}

// An existing file at `to` is replaced. A move to another file system fails, as nothing is copied
// here.
Result<void> rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return os_error("failed to rename " + from.string() + " to", to, errno);
    return {};
}

Result<void> copy_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return os_error("failed to copy " + from.string() + " to", to, ec);
    return {};
}

// Works both ways: a 3-byte file cut to 2 loses its last byte, and one set to 5 gains two zero
// bytes. A missing file is not created.
Result<void> truncate(const fs::path& path, std::uint64_t length) {
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0)
        return os_error("failed to truncate", path, errno);
    return {};
}

} // namespace framework::plugins::file_operations

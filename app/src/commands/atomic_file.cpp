#include "atomic_file.hpp"

#include "framework/os_error.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvo {

namespace {

constexpr int temporary_name_attempts = 16;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close is seen: it can be the first sign of a
    // failed write.
    int close() {
        const int status = ::close(m_fd);
        m_fd = -1;
        return status;
    }

  private:
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int m_fd;
};

// Removes the temporary file unless the rename took it over.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }
    void keep() { m_kept = true; }

  private:
    std::string m_path;
    bool m_kept = false;
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string random_suffix() {
    std::random_device source;
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%08x%08x", source(), source());
    return buffer;
}

framework::Result<void> write_all(int fd, const framework::Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return framework::os_error(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    return framework::ok();
}

} // namespace

framework::Result<void> write_file_atomically(const std::string& path,
                                              const framework::Bytes& bytes) {
    const std::string folder = folder_of(path);
    // A name of our own, not derived from the target, so it can never be too long
    // where the target's name is not.
    std::optional<TemporaryFile> temporary;
    std::optional<FileDescriptor> file;
    for (int attempt = 0; attempt < temporary_name_attempts && !file; ++attempt) {
        std::string candidate = folder + "/.lumvo-save-" + random_suffix() + ".part";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary.emplace(std::move(candidate));
            file.emplace(fd);
        } else if (errno != EEXIST) {
            return framework::os_error(errno);
        }
    }
    if (!file) {
        return framework::os_error(EEXIST);
    }
    auto written = write_all(file->get(), bytes);
    if (!written.has_value()) {
        return written;
    }
    if (::fsync(file->get()) != 0 || file->close() != 0) {
        return framework::os_error(errno);
    }
    if (::rename(temporary->path().c_str(), path.c_str()) != 0) {
        return framework::os_error(errno);
    }
    temporary->keep();
    // The rename itself must reach the disk too, or a crash could bring the old file back.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
        return framework::os_error(errno);
    }
    return framework::ok();
}

} // namespace lumvo

/*
 * Replaces a file's content in one step, so that a reader opening it finds the old bytes or the
 * new ones, not a mix. stage() writes and syncs a temporary file beside the target, and commit()
 * renames it over the target and syncs the folder. In between, the StagedFile owns the temporary
 * file and deletes it if commit() never renames it.
 */
#include "framework/atomic_file.hpp"

#include "framework/unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace framework {

namespace {

constexpr int temporary_name_attempts = 16;

std::filesystem::path folder_of(const std::filesystem::path& target) {
    // A bare name such as "a.json" has an empty parent path, which open() would reject.
    auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string random_suffix() {
    std::random_device source;
    // Two numbers of eight hex digits each, plus the terminating zero: 17.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%08x%08x", source(), source());
    return buffer;
}

Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path,
                       DescribeFileFailure describe) {
    // write() may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
    // remaining 6.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return describe("failed to write", path, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return ok();
}

} // namespace

Result<StagedFile> StagedFile::stage(const std::filesystem::path& target, std::string_view bytes,
                                     const AtomicWriteOptions& options) {
    const auto folder = folder_of(target);
    // Created with 0666 so that, without a mode of the caller's, the umask decides.
    UniqueFd fd;
    std::filesystem::path temporary;
    for (int attempt = 0; attempt < temporary_name_attempts && !fd.valid(); ++attempt) {
        // In the target's own folder, because rename() cannot move a file across file systems.
        temporary = folder / ("." + random_suffix() + ".partial");
        // O_EXCL refuses a name that already exists, so no other file is overwritten; EEXIST then
        // leads to another name, any other error ends the attempt.
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno != EEXIST)
            return options.describe("failed to create a temporary file for", target, errno);
    }
    if (!fd.valid())
        return options.describe("failed to create a temporary file for", target, EEXIST);
    // From here the destructor of `staged` removes the temporary file on every failure.
    StagedFile staged(target, temporary, options.describe);

    // fchmod() ignores the umask, so the caller's mode applies exactly. It is set while the file
    // is still empty, before any content could be read under the wider mode.
    if (options.mode && ::fchmod(fd.get(), *options.mode) != 0)
        return options.describe("failed to set permissions of", temporary, errno);
    if (auto written = write_all(fd.get(), bytes, temporary, options.describe);
        !written.has_value())
        return written.error();
    // The bytes must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd.get()) != 0)
        return options.describe("failed to sync", temporary, errno);
    if (fd.close() != 0)
        return options.describe("failed to close", temporary, errno);
    return staged;
}

// A moved-from optional still holds a value, so the exchange empties it; otherwise the source's
// destructor would also try to remove the file.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {})),
      m_describe(other.m_describe) {}

StagedFile::~StagedFile() {
    if (m_temporary) {
        std::error_code ignored;
        std::filesystem::remove(*m_temporary, ignored);
    }
}

Result<void> StagedFile::commit() {
    // Reached on a second commit() or on a moved-from object.
    if (!m_temporary)
        return make_error("nothing staged for " + m_target.string());
    // On failure m_temporary stays set, so the destructor still removes the file.
    if (::rename(m_temporary->c_str(), m_target.c_str()) != 0)
        return m_describe("failed to replace", m_target, errno);
    // The temporary name is gone now. An error after this point means the target already has the
    // new content, but the rename may not survive a crash.
    m_temporary.reset();
    // The rename itself must reach the disk too, or a crash could bring the old file back.
    const auto folder = folder_of(m_target);
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid() || ::fsync(directory.get()) != 0)
        return m_describe("failed to sync the folder of", m_target, errno);
    return ok();
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   const AtomicWriteOptions& options) {
    FRAMEWORK_TRY(staged, StagedFile::stage(target, bytes, options));
    return staged.commit();
}

} // namespace framework

/*
 * Replaces a file's content in one step: the bytes go to a temporary file beside the target, are
 * synced, and a rename then puts them in place. `stage` does the work on the content, while
 * `commit` renames and syncs the folder. A StagedFile owns its temporary file until the rename
 * succeeds, and its destructor removes what was not committed. `write_file_atomically` runs both
 * steps for a single file.
 */
#include "framework/plugins/atomic_file.hpp"

#include "framework/plugins/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace framework::plugins {

namespace {

Result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error("failed to write", path, errno);
        }
        // A write may take fewer bytes than offered: if 4 of 10 are written, the next round offers
        // the remaining 6.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

} // namespace

Result<StagedFile> StagedFile::stage(const std::filesystem::path& target, std::string_view bytes,
                                     mode_t mode) {
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. `out/a.txt` gives `out/.a.txt.tmp-XXXXXX`.
    std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    // mkostemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        return os_error("failed to create a temporary file for", target, errno);
    std::filesystem::path temporary(name.data());
    // From here the destructor of `staged` removes the temporary file on every failure.
    StagedFile staged(target, temporary);

    if (::fchmod(fd.get(), mode) != 0)
        return os_error("failed to set permissions of", temporary, errno);
    if (auto written = write_all(fd.get(), bytes, temporary); !written.has_value())
        return written.error();
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd.get()) != 0)
        return os_error("failed to sync", temporary, errno);
    if (fd.close() != 0)
        return os_error("failed to close", temporary, errno);
    return staged;
}

// Emptying the source leaves one owner; otherwise its destructor would remove the file the new
// object still needs.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {})) {}

StagedFile::~StagedFile() {
    if (m_temporary) {
        std::error_code ignored;
        std::filesystem::remove(*m_temporary, ignored);
    }
}

Result<void> StagedFile::commit() {
    if (!m_temporary)
        return make_error("nothing staged for " + m_target.string());
    if (::rename(m_temporary->c_str(), m_target.c_str()) != 0)
        return os_error("failed to replace", m_target, errno);
    m_temporary.reset();
    // The rename is durable only once the folder's entry is on disk too.
    auto folder = m_target.parent_path();
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return {};
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode) {
    auto staged = StagedFile::stage(target, bytes, mode);
    if (!staged.has_value())
        return staged.error();
    return staged.value().commit();
}

} // namespace framework::plugins

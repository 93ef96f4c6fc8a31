#pragma once

#include "framework/os_error.hpp"
#include "framework/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace framework {

// Turns a failed step ("failed to write"), the file it was done on and the error number
// into the caller's error text.
using DescribeFileFailure = Error (*)(std::string_view step, const std::filesystem::path& file,
                                      int code);

struct AtomicWriteOptions {
    // The file's permissions; without one it gets 0666 less the process's umask.
    std::optional<mode_t> mode = std::nullopt;
    DescribeFileFailure describe = os_error;
};

// A whole-file replacement that readers see either entirely or not at all, even when the
// process dies half-way: the bytes go to a hidden temporary file in the target's folder,
// are synced to disk, and only then is the temporary file renamed over the target. The
// temporary name does not grow with the target's, so it is never too long where the
// target's name is not.
class StagedFile {
  public:
    // Writes and syncs the temporary file; the target is not touched yet.
    static Result<StagedFile> stage(const std::filesystem::path& target, std::string_view bytes,
                                    const AtomicWriteOptions& options = {});

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // An uncommitted stage removes its temporary file: the target keeps its old content.
    ~StagedFile();

    // Renames the temporary file over the target and syncs the folder entry.
    Result<void> commit();

  private:
    StagedFile(std::filesystem::path target, std::filesystem::path temporary,
               DescribeFileFailure describe)
        : m_target(std::move(target)), m_temporary(std::move(temporary)), m_describe(describe) {}

    std::filesystem::path m_target;
    std::optional<std::filesystem::path> m_temporary;
    DescribeFileFailure m_describe;
};

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   const AtomicWriteOptions& options = {});

} // namespace framework

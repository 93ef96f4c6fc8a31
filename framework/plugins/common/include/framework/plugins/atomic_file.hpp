#pragma once

#include "framework/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace framework::plugins {

// A whole-file replacement that readers see either entirely or not at all, even when the
// process dies half-way: the bytes go to a hidden temporary file in the target's folder,
// are synced to disk, and only then is the temporary file renamed over the target.
class StagedFile {
  public:
    // Writes and syncs the temporary file; the target is not touched yet.
    static Result<StagedFile> stage(const std::filesystem::path& target, std::string_view bytes,
                                    mode_t mode);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // An uncommitted stage removes its temporary file: the target keeps its old content.
    ~StagedFile();

    // Renames the temporary file over the target and syncs the folder entry.
    Result<void> commit();

  private:
    StagedFile(std::filesystem::path target, std::filesystem::path temporary)
        : m_target(std::move(target)), m_temporary(std::move(temporary)) {}

    std::filesystem::path m_target;
    std::optional<std::filesystem::path> m_temporary;
};

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode);

} // namespace framework::plugins

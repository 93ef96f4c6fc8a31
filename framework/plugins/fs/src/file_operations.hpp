#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

// The file work behind the fs commands, on paths the scope has already admitted.
namespace framework::plugins::file_operations {

struct WriteOptions {
    bool append = false;
    bool create = true;      // create the file when it is missing
    bool create_new = false; // fail when it exists
};

Result<Bytes> read_whole_file(const std::filesystem::path& path);
Result<void> write_whole_file(const std::filesystem::path& path, const Bytes& bytes,
                              WriteOptions options);
// The stat record pages receive; `follow_links` false describes a link itself.
Result<nlohmann::json> file_info(const std::filesystem::path& path, bool follow_links);
Result<nlohmann::json> list_folder(const std::filesystem::path& path);
Result<void> make_folder(const std::filesystem::path& path, bool recursive);
Result<void> remove(const std::filesystem::path& path, bool recursive);
Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> truncate(const std::filesystem::path& path, std::uint64_t length);

} // namespace framework::plugins::file_operations

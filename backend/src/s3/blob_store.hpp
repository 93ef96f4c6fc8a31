#pragma once

#include <lumvo_server/result.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumvo::backend {

// Objects as files: <blob dir>/<bucket>/<SHA-256 of the key>. The key never becomes part
// of a path, so no key can reach outside the store.
class BlobStore {
  public:
    explicit BlobStore(std::string root) : m_root(std::move(root)) {}

    static bool is_known_bucket(std::string_view bucket);
    // Keys the store accepts: 1 to 1024 bytes, no backslash or control character, no empty,
    // "." or ".." segment, no leading or trailing "/".
    static bool is_acceptable_key(std::string_view key);

    // The bucket folders and the folder uploads are written to before they are committed.
    lumvo::Result<void> ensure_folders() const;
    // Removes what a crash left half-written in the uploads folder: only files there, never
    // a committed object. Run at start, before any upload can be in flight. Answers how many
    // files were removed.
    lumvo::Result<std::size_t> sweep_incoming() const;
    // A fresh name in the uploads folder, on the same file system as the buckets so the
    // commit is one rename.
    std::string new_incoming_path() const;
    std::string object_path(std::string_view bucket, std::string_view key) const;
    // Moves a fully written and flushed temporary file into place in one step.
    lumvo::Result<void> commit(const std::string& temporary, std::string_view bucket,
                               std::string_view key) const;
    // False when there was no such object.
    bool remove(std::string_view bucket, std::string_view key) const;

  private:
    std::string incoming_dir() const { return m_root + "/.incoming"; }
    std::string m_root;
};

} // namespace lumvo::backend

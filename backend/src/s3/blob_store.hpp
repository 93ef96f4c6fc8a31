#pragma once

#include <framework/result.hpp>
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

    framework::Result<void> ensure_buckets() const;
    std::string object_path(std::string_view bucket, std::string_view key) const;
    // Moves a fully written and flushed temporary file into place in one step.
    framework::Result<void> commit(const std::string& temporary, std::string_view bucket,
                                   std::string_view key) const;
    // False when there was no such object.
    bool remove(std::string_view bucket, std::string_view key) const;

  private:
    std::string m_root;
};

} // namespace lumvo::backend

#pragma once

#include "framework/platform/secret_store.hpp"
#include "framework/result.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace framework::plugins {

// Keys whose values live in the desktop's credential store instead of the file.
struct SecretKeys {
    std::string service;        // the credential-store service name (the app identifier)
    std::set<std::string> keys; // each key is an account name under that service
    // The one store file these keys belong to. The credential-store items are named by
    // service and key only, so another file clearing the same key name must not delete them.
    std::string file_name;
};

// One key-value store file held in memory. Thread-safe: every window and the native shell
// share one instance per file. Writes change memory only; `save` writes the file.
class Store {
  public:
    Store(std::filesystem::path path, nlohmann::json defaults,
          std::shared_ptr<platform::SecretStore> secrets, SecretKeys secret_keys);

    const std::filesystem::path& path() const { return m_path; }

    // Reads the file (a missing file is an empty store) and the secret values. A file that
    // is not a JSON object fails and changes nothing in memory or on disk.
    Result<void> load();
    Result<void> save();

    std::optional<nlohmann::json> get(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> entries() const;
    std::size_t length() const;
    void clear();
    // Back to the defaults the store was first opened with.
    void reset();

  private:
    Result<void> sync_secrets_locked();
    nlohmann::json file_content_locked() const;

    const std::filesystem::path m_path;
    const nlohmann::json m_defaults;
    const std::shared_ptr<platform::SecretStore> m_secrets;
    const SecretKeys m_secret_keys;

    mutable std::mutex m_mutex;
    std::map<std::string, nlohmann::json> m_values;
    // What the credential store holds for each secret key, as far as this process knows.
    std::map<std::string, std::optional<std::string>> m_stored_secrets;
};

// The one table of open stores of the process, keyed by file path, and the numeric
// handles that pages hold. Thread-safe.
class StoreRegistry {
  public:
    StoreRegistry(std::filesystem::path folder, std::shared_ptr<platform::SecretStore> secrets,
                  SecretKeys secret_keys);

    // The store of `file_name` (relative to the store folder), loading it on first use.
    // A store that fails to load is not kept, so the next open reads the file again.
    Result<std::shared_ptr<Store>> open(const std::string& file_name,
                                        const nlohmann::json& defaults);
    // The store of `file_name` when it is already open.
    Result<std::shared_ptr<Store>> find(const std::string& file_name) const;

    std::uint64_t add_handle(std::shared_ptr<Store> store);
    Result<std::shared_ptr<Store>> by_handle(std::uint64_t handle) const;

  private:
    Result<std::filesystem::path> resolve(const std::string& file_name) const;

    const std::filesystem::path m_folder;
    const std::shared_ptr<platform::SecretStore> m_secrets;
    const SecretKeys m_secret_keys;

    // Held while a store loads, which may wait on the credential store.
    mutable std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<Store>> m_stores;
    // Apart from the above, so that calls on open stores never wait for another's load.
    mutable std::mutex m_handle_mutex;
    std::map<std::uint64_t, std::shared_ptr<Store>> m_handles;
    std::uint64_t m_next_handle = 1;
};

} // namespace framework::plugins

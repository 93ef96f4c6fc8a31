/*
 * Maps file names to shared stores and stores to the numeric handles pages hold. open and find
 * check the name, then look in m_stores under m_mutex; add_handle and by_handle use m_handles
 * under a lock of their own. No method holds both locks or removes an entry, so an opened store
 * and its handle last as long as the registry.
 */
#include "framework/plugins/store.hpp"

namespace framework::plugins {

StoreRegistry::StoreRegistry(std::filesystem::path folder,
                             std::shared_ptr<platform::SecretStore> secrets, SecretKeys secret_keys)
    : m_folder(std::move(folder)), m_secrets(std::move(secrets)),
      m_secret_keys(std::move(secret_keys)) {}

Result<std::filesystem::path> StoreRegistry::resolve(const std::string& file_name) const {
    // A page names a file inside the application's data folder, never a place elsewhere.
    std::filesystem::path relative(file_name);
    bool escapes = file_name.empty() || relative.is_absolute() || !relative.has_filename();
    // The check is on each part before normalization, so a/../b.json is refused although it would
    // stay in the folder.
    for (const auto& part : relative) {
        if (part == "..")
            escapes = true;
    }
    if (escapes)
        return make_error("invalid store path: " + file_name);
    // Normalized so that ./a.json and a.json give one map key and thus one store.
    return (m_folder / relative).lexically_normal();
}

Result<std::shared_ptr<Store>> StoreRegistry::open(const std::string& file_name,
                                                   const nlohmann::json& defaults) {
    FRAMEWORK_TRY(path, resolve(file_name));
    // Held across the load so that two windows opening the same file at once get one store.
    std::lock_guard lock(m_mutex);
    if (auto it = m_stores.find(path); it != m_stores.end())
        return it->second;
    // Other files get an empty key set, so they keep each value in their JSON and leave the
    // credential store alone.
    auto secret_keys = path.filename() == m_secret_keys.file_name
                           ? m_secret_keys
                           : SecretKeys{m_secret_keys.service, {}, {}};
    auto store = std::make_shared<Store>(path, defaults, m_secrets, secret_keys);
    FRAMEWORK_TRY_VOID(store->load());
    m_stores.emplace(path, store);
    return store;
}

Result<std::shared_ptr<Store>> StoreRegistry::find(const std::string& file_name) const {
    FRAMEWORK_TRY(path, resolve(file_name));
    std::lock_guard lock(m_mutex);
    if (auto it = m_stores.find(path); it != m_stores.end())
        return it->second;
    return std::shared_ptr<Store>{};
}

std::uint64_t StoreRegistry::add_handle(std::shared_ptr<Store> store) {
    std::lock_guard lock(m_handle_mutex);
    // One store keeps one handle, found by comparing pointers, however often it is loaded.
    for (const auto& [handle, held] : m_handles) {
        if (held == store)
            return handle;
    }
    auto handle = m_next_handle++;
    m_handles.emplace(handle, std::move(store));
    return handle;
}

Result<std::shared_ptr<Store>> StoreRegistry::by_handle(std::uint64_t handle) const {
    std::lock_guard lock(m_handle_mutex);
    if (auto it = m_handles.find(handle); it != m_handles.end())
        return it->second;
    return make_error("store handle " + std::to_string(handle) + " is not open");
}

} // namespace framework::plugins

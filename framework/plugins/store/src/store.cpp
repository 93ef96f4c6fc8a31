/*
 * Keeps a store's key-value pairs in memory and moves them between a JSON file and the credential
 * store. load merges defaults, file and secrets into m_values; the accessors then work on that map
 * under m_mutex; save writes secrets and file back. Values under secret keys live in m_values like
 * the others and are separated out just when saving. The _locked methods expect the caller to hold
 * m_mutex, which is not recursive.
 */
#include "framework/plugins/store.hpp"

#include "framework/atomic_file.hpp"
#include "framework/os_error.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace framework::plugins {

namespace {

// The store file holds the device's identity; nobody else needs to read it.
constexpr mode_t store_file_mode = 0600;

Result<nlohmann::json> read_store_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return nlohmann::json::object();
        return os_error("failed to read the store file", path, errno);
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Exceptions are off, so broken text comes back as a discarded value. Valid JSON that is not
    // an object, such as [1], is refused too, and so is an empty file, which is not valid JSON.
    auto content = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (content.is_discarded() || !content.is_object()) {
        return make_error("the store file " + path.string() +
                          " is not a valid JSON object; it was left unchanged");
    }
    return content;
}

// Secrets are kept as JSON text so that records (the session) survive the round trip.
nlohmann::json secret_value_from_text(const std::string& text) {
    // An item whose text is not JSON, such as plain abc, becomes a JSON string instead of an
    // error.
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return text;
    return value;
}

} // namespace

Store::Store(std::filesystem::path path, nlohmann::json defaults,
             std::shared_ptr<platform::SecretStore> secrets, SecretKeys secret_keys)
    : m_path(std::move(path)),
      m_defaults(defaults.is_object() ? std::move(defaults) : nlohmann::json::object()),
      m_secrets(std::move(secrets)), m_secret_keys(std::move(secret_keys)) {
    for (const auto& [key, value] : m_defaults.items())
        m_values[key] = value;
}

Result<void> Store::load() {
    FRAMEWORK_TRY(content, read_store_file(m_path));

    std::lock_guard lock(m_mutex);
    // The new state is built in local maps and moved in at the end, so an early return from a
    // failing credential call leaves the values in memory as they were. On a reload, unsaved
    // changes are dropped.
    std::map<std::string, nlohmann::json> values;
    for (const auto& [key, value] : m_defaults.items())
        values[key] = value;
    // File values overwrite defaults: a default of 1 for a key with 2 in the file gives 2.
    for (const auto& [key, value] : content.items())
        values[key] = value;

    std::map<std::string, std::optional<std::string>> stored;
    for (const auto& key : m_secret_keys.keys) {
        FRAMEWORK_TRY(in_store, m_secrets->load(m_secret_keys.service, key));
        // A value in the file wins over one already in the credential store.
        auto in_file = content.find(key);
        if (in_file != content.end()) {
            // A secret found in the file moves to the credential store now; the file
            // loses it at the next save.
            auto text = in_file->dump();
            FRAMEWORK_TRY_VOID(m_secrets->save(m_secret_keys.service, key, text));
            stored[key] = text;
        } else {
            stored[key] = in_store;
            if (in_store)
                values[key] = secret_value_from_text(*in_store);
        }
    }
    m_values = std::move(values);
    m_stored_secrets = std::move(stored);
    return {};
}

Result<void> Store::sync_secrets_locked() {
    for (const auto& key : m_secret_keys.keys) {
        std::optional<std::string> wanted;
        if (auto it = m_values.find(key); it != m_values.end())
            wanted = it->second.dump();
        auto& known = m_stored_secrets[key];
        // Both sides are JSON text or absent. Equal means nothing to do, which spares a credential
        // store call for an unchanged key. A key that was removed or cleared is absent here but
        // still known, so its item is deleted.
        if (wanted == known)
            continue;
        FRAMEWORK_TRY_VOID(wanted ? m_secrets->save(m_secret_keys.service, key, *wanted)
                                  : m_secrets->remove(m_secret_keys.service, key));
        // Updated per key after success, so a failure part way leaves the finished keys known and
        // a later save retries the rest.
        known = wanted;
    }
    return {};
}

nlohmann::json Store::file_content_locked() const {
    auto content = nlohmann::json::object();
    for (const auto& [key, value] : m_values) {
        if (!m_secret_keys.keys.contains(key))
            content[key] = value;
    }
    return content;
}

Result<void> Store::save() {
    // Held through both writes so that no set can slip between the secrets and the file content.
    std::lock_guard lock(m_mutex);
    // Secrets first: should the credential store fail, the file keeps what it had, so a
    // secret that is still being moved out of the file is never lost.
    FRAMEWORK_TRY_VOID(sync_secrets_locked());
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    if (ec)
        return os_error("failed to create the store folder", m_path.parent_path(), ec);
    return write_file_atomically(m_path, file_content_locked().dump(2), {.mode = store_file_mode});
}

std::optional<nlohmann::json> Store::get(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void Store::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
}

bool Store::remove(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return m_values.erase(key) > 0;
}

bool Store::has(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& entry : m_values)
        result.push_back(entry.first);
    return result;
}

std::vector<nlohmann::json> Store::values() const {
    std::lock_guard lock(m_mutex);
    std::vector<nlohmann::json> result;
    for (const auto& entry : m_values)
        result.push_back(entry.second);
    return result;
}

std::vector<std::pair<std::string, nlohmann::json>> Store::entries() const {
    std::lock_guard lock(m_mutex);
    return {m_values.begin(), m_values.end()};
}

std::size_t Store::length() const {
    std::lock_guard lock(m_mutex);
    return m_values.size();
}

void Store::clear() {
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

void Store::reset() {
    std::lock_guard lock(m_mutex);
    // Memory only: keys outside the defaults go, and the file and the credential items follow at
    // the next save.
    m_values.clear();
    for (const auto& [key, value] : m_defaults.items())
        m_values[key] = value;
}

} // namespace framework::plugins

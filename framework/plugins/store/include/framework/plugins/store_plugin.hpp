#pragma once

#include "framework/plugins/store.hpp"
#include "framework/table_plugin.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace framework::plugins {

// The key-value store service: pages reach it as "plugin:store|<command>", and the native
// side through `open`, both on the same in-memory stores.
class StorePlugin final : public TablePlugin {
  public:
    struct Options {
        // Keys kept in the credential store, never in the file, for the one store file
        // `secret_file`; other files keep every key in their JSON.
        std::set<std::string> secret_keys;
        std::string secret_file;
        // Folder of the store files; when unset, the application's data folder
        // ($XDG_DATA_HOME, else ~/.local/share, followed by the app identifier).
        std::optional<std::filesystem::path> folder;
    };

    explicit StorePlugin(Options options);

    std::string_view name() const override { return "store"; }

    // For native code: the shared store of `file_name`, loaded on first use. Blocking.
    Result<std::shared_ptr<Store>> open(const std::string& file_name);

  private:
    Result<void> prepare(PluginContext& context) override;
    Options m_options;
    std::unique_ptr<StoreRegistry> m_registry;
    CommandTable make_commands();
};

} // namespace framework::plugins

#include "framework/plugins/store_plugin.hpp"

#include "framework/paths.hpp"
#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

namespace {

using nlohmann::json;

Result<std::shared_ptr<Store>> store_of(StoreRegistry& registry, const Arguments& args) {
    PLUGIN_TRY(handle, args.unsigned_integer("rid"));
    return registry.by_handle(handle);
}

json entries_json(const Store& store) {
    auto list = json::array();
    for (auto& [key, value] : store.entries())
        list.push_back(json::array({key, value}));
    return list;
}

// The commands that only touch memory; they answer at once.
Result<json> run_in_memory(std::string_view command, Store& store, const Arguments& args) {
    if (command == "set") {
        PLUGIN_TRY(key, args.string("key"));
        PLUGIN_TRY(value, args.value("value"));
        store.set(key, std::move(value));
        return json(nullptr);
    }
    if (command == "get") {
        PLUGIN_TRY(key, args.string("key"));
        auto value = store.get(key);
        return json::array({value ? *value : json(nullptr), value.has_value()});
    }
    if (command == "has") {
        PLUGIN_TRY(key, args.string("key"));
        return json(store.has(key));
    }
    if (command == "delete") {
        PLUGIN_TRY(key, args.string("key"));
        return json(store.remove(key));
    }
    if (command == "keys")
        return json(store.keys());
    if (command == "values")
        return json(store.values());
    if (command == "entries")
        return entries_json(store);
    if (command == "length")
        return json(store.length());
    if (command == "clear") {
        store.clear();
        return json(nullptr);
    }
    // "reset"
    store.reset();
    return json(nullptr);
}

} // namespace

StorePlugin::StorePlugin(Options options) : m_options(std::move(options)) {}

Result<void> StorePlugin::initialize(PluginContext& context) {
    m_context = &context;
    const auto& identifier = context.app_info().identifier;
    auto folder = m_options.folder ? Result<std::filesystem::path>(*m_options.folder)
                                   : resolve_base_directory(BaseDirectory::AppData, identifier);
    if (!folder.has_value())
        return folder.error();
    if (!m_options.secret_keys.empty() && !context.services().secrets)
        return make_error("the store needs the desktop's credential store");
    m_registry = std::make_unique<StoreRegistry>(
        std::move(folder.value()), context.services().secrets,
        SecretKeys{identifier, m_options.secret_keys, m_options.secret_file});
    return {};
}

Result<std::shared_ptr<Store>> StorePlugin::open(const std::string& file_name) {
    return m_registry->open(file_name, json::object());
}

bool StorePlugin::handle(std::string_view command, Invocation&& call) {
    static const std::set<std::string_view> in_memory{
        "set", "get", "has", "delete", "keys", "values", "entries", "length", "clear", "reset"};
    Arguments args(call.args, command);

    if (command == "load") {
        m_context->runtime().spawn_blocking([this, call = std::move(call)] {
            Arguments load_args(call.args, "load");
            auto handle = [&]() -> Result<json> {
                PLUGIN_TRY(path, load_args.string("path"));
                PLUGIN_TRY(options, load_args.options("options"));
                auto defaults = options.value("defaults", json::object());
                PLUGIN_TRY(store, m_registry->open(path, defaults));
                return json(m_registry->add_handle(std::move(store)));
            }();
            answer(call, handle);
        });
        return true;
    }
    if (command == "get_store") {
        // Looking a store up waits for a load of it that is under way.
        m_context->runtime().spawn_blocking([this, call = std::move(call)] {
            Arguments find_args(call.args, "get_store");
            auto handle = [&]() -> Result<json> {
                PLUGIN_TRY(path, find_args.string("path"));
                PLUGIN_TRY(store, m_registry->find(path));
                if (!store)
                    return json(nullptr);
                return json(m_registry->add_handle(std::move(store)));
            }();
            answer(call, handle);
        });
        return true;
    }
    if (command == "save" || command == "reload") {
        m_context->runtime().spawn_blocking(
            [this, command = std::string(command), call = std::move(call)] {
                auto store = store_of(*m_registry, Arguments(call.args, command));
                if (!store.has_value())
                    return call.reject(store.error().message);
                answer(call, command == "save" ? store.value()->save() : store.value()->load());
            });
        return true;
    }
    if (in_memory.contains(command)) {
        auto store = store_of(*m_registry, args);
        if (!store.has_value())
            call.reject(store.error().message);
        else
            answer(call, run_in_memory(command, *store.value(), args));
        return true;
    }
    return false;
}

} // namespace framework::plugins

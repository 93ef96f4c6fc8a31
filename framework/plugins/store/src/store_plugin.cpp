/*
 * Connects page commands and native callers to the stores held by one StoreRegistry. A page first
 * calls load or get_store to receive a numeric handle, then passes it as "rid" in later calls,
 * where store_of turns it back into the store. Commands that may wait on the disk or the
 * credential store run as Blocking, and those on memory alone run on the UI thread. prepare
 * creates the registry, so it has to succeed before open or a command is used.
 */
#include "framework/plugins/store_plugin.hpp"

#include "framework/paths.hpp"
#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

namespace framework::plugins {

namespace {

using nlohmann::json;

Result<std::shared_ptr<Store>> store_of(StoreRegistry& registry, const Arguments& args) {
    FRAMEWORK_TRY(handle, args.unsigned_integer("rid"));
    return registry.by_handle(handle);
}

json entries_json(const Store& store) {
    auto list = json::array();
    // entries returns a copy taken under the lock, so the loop works on a consistent snapshot.
    for (auto& [key, value] : store.entries())
        list.push_back(json::array({key, value}));
    return list;
}

// The commands that only touch memory; they answer at once.
Result<json> run_in_memory(std::string_view command, Store& store, const Arguments& args) {
    if (command == "set") {
        FRAMEWORK_TRY(key, args.string("key"));
        FRAMEWORK_TRY(value, args.value("value"));
        store.set(key, std::move(value));
        return json(nullptr);
    }
    if (command == "get") {
        FRAMEWORK_TRY(key, args.string("key"));
        auto value = store.get(key);
        // The flag tells a stored null, [null, true], from a missing key, [null, false].
        return json::array({value ? *value : json(nullptr), value.has_value()});
    }
    if (command == "has") {
        FRAMEWORK_TRY(key, args.string("key"));
        return json(store.has(key));
    }
    if (command == "delete") {
        FRAMEWORK_TRY(key, args.string("key"));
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
    // Names without a branch above end in the reset, so a command added to the in-memory list
    // needs its own branch.
    return json(nullptr);
}

} // namespace

StorePlugin::StorePlugin(Options options) : m_options(std::move(options)) {
    set_commands(make_commands());
}

Result<void> StorePlugin::prepare(PluginContext& context) {
    const auto& identifier = context.app_info().identifier;
    FRAMEWORK_TRY(folder, m_options.folder
                              ? Result<std::filesystem::path>(*m_options.folder)
                              : resolve_base_directory(BaseDirectory::AppData, identifier));
    // Without secret keys a missing credential store is fine, since Store reaches for it just for
    // keys in that set.
    if (!m_options.secret_keys.empty() && !context.services().secrets)
        return make_error("the store needs the desktop's credential store");
    m_registry = std::make_unique<StoreRegistry>(
        std::move(folder), context.services().secrets,
        SecretKeys{identifier, m_options.secret_keys, m_options.secret_file});
    return {};
}

Result<std::shared_ptr<Store>> StorePlugin::open(const std::string& file_name) {
    // No defaults are passed, so if native code opens the file first, the defaults of a later page
    // load have no effect.
    return m_registry->open(file_name, json::object());
}

CommandTable StorePlugin::make_commands() {
    CommandTable table;
    table.add("load", RunsOn::Blocking, [this](Invocation&& call) {
        Arguments load_args(call.args, "load");
        auto handle = [&]() -> Result<json> {
            FRAMEWORK_TRY(path, load_args.string("path"));
            FRAMEWORK_TRY(options, load_args.options("options"));
            auto defaults = options.value("defaults", json::object());
            FRAMEWORK_TRY(store, m_registry->open(path, defaults));
            return json(m_registry->add_handle(std::move(store)));
        }();
        answer(call, handle);
    });
    // Looking a store up waits for a load of it that is under way.
    table.add("get_store", RunsOn::Blocking, [this](Invocation&& call) {
        Arguments find_args(call.args, "get_store");
        auto handle = [&]() -> Result<json> {
            FRAMEWORK_TRY(path, find_args.string("path"));
            FRAMEWORK_TRY(store, m_registry->find(path));
            // An empty pointer means the file was not opened yet, which is an answer of null and
            // not an error; a bad path is rejected.
            if (!store)
                return json(nullptr);
            return json(m_registry->add_handle(std::move(store)));
        }();
        answer(call, handle);
    });
    for (std::string_view command : {"save", "reload"}) {
        // command is a view of a string literal, so the copy captured here stays valid for as long
        // as the table.
        table.add(std::string(command), RunsOn::Blocking, [this, command](Invocation&& call) {
            auto store = store_of(*m_registry, Arguments(call.args, command));
            if (!store.has_value())
                return call.reject(store.error().message);
            answer(call, command == "save" ? store.value()->save() : store.value()->load());
        });
    }
    for (std::string_view command :
         {"set", "get", "has", "delete", "keys", "values", "entries", "length", "clear", "reset"}) {
        table.add(std::string(command), RunsOn::UiThread, [this, command](Invocation&& call) {
            Arguments args(call.args, command);
            // The handle is checked before the command's own arguments, so an unknown rid is
            // reported first.
            auto store = store_of(*m_registry, args);
            if (!store.has_value())
                call.reject(store.error().message);
            else
                answer(call, run_in_memory(command, *store.value(), args));
        });
    }
    return table;
}

} // namespace framework::plugins

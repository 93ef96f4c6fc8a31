/*
 * Turns the page's dialog commands into requests to the dialogs service and answers each call from
 * the service's callback. The handlers share one path: a lambda parses the arguments, the first
 * error rejects the call before a dialog is shown, and otherwise the call moves into the callback,
 * which resolves or rejects it. Paths from `open` and `save` are admitted to the file-system scope
 * before the answer goes out, so the page can use them as soon as it has them.
 */
#include "framework/plugins/dialog_plugin.hpp"

#include "framework/platform/services.hpp"
#include "framework/plugins/arguments.hpp"

#include <system_error>

namespace framework::plugins {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::FileFilter;

// A missing or null `filters` means no filters. A single malformed entry or extension rejects the
// whole list, so a dialog never opens with only some of the filters asked for.
Result<std::vector<FileFilter>> filters_of(const json& options, std::string_view command) {
    auto list = options.find("filters");
    if (list == options.end() || list->is_null())
        return std::vector<FileFilter>{};
    auto invalid = make_error("invalid args `filters` for command `" + std::string(command) +
                              "`: expected a list of {name, extensions}");
    if (!list->is_array())
        return invalid;
    std::vector<FileFilter> filters;
    for (const auto& entry : *list) {
        // The object check must come first, because `value` throws on other types. A missing key
        // yields the null default and so fails the same type test as a wrong value.
        if (!entry.is_object() || !entry.value("name", json()).is_string() ||
            !entry.value("extensions", json()).is_array())
            return invalid;
        // Indexing a const json needs the key to exist, which the check above has established for
        // both keys.
        FileFilter filter{entry["name"].get<std::string>(), {}};
        for (const auto& extension : entry["extensions"]) {
            if (!extension.is_string())
                return invalid;
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

struct CommonOptions {
    std::string title;
    std::optional<fs::path> default_path;
    std::vector<FileFilter> filters;
};

// Reads the options that `open` and `save` share. A missing title becomes an empty string, while a
// missing default path stays unset.
Result<CommonOptions> common_options(const json& options, std::string_view command) {
    Arguments fields(options, command);
    FRAMEWORK_TRY(title, fields.optional_string("title"));
    FRAMEWORK_TRY(default_path, fields.optional_string("defaultPath"));
    FRAMEWORK_TRY(filters, filters_of(options, command));
    return CommonOptions{title.value_or(""),
                         default_path ? std::optional<fs::path>(*default_path) : std::nullopt,
                         std::move(filters)};
}

// Maps a text argument to an enum value through a table of names. An absent argument gives
// `fallback`, but an unknown name is an error and does not fall back. The comparison is exact:
// "ok" does not match "Ok". The table's length is deduced, so a new name needs only a new row.
template <typename Enum, size_t N>
Result<Enum> one_of(const Arguments& args, std::string_view key, Enum fallback,
                    const std::pair<std::string_view, Enum> (&names)[N]) {
    FRAMEWORK_TRY(text, args.optional_string(key));
    if (!text)
        return fallback;
    for (const auto& [name, value] : names) {
        if (*text == name)
            return value;
    }
    // The choices come from the table in its order, as in "info, warning, error", so the message
    // cannot drift from what is accepted.
    std::string choices;
    for (const auto& [name, value] : names)
        choices += (choices.empty() ? "" : ", ") + std::string(name);
    return make_error("invalid args `" + std::string(key) + "`: expected one of " + choices);
}

} // namespace

// The handlers dereference `dialogs` without a check of their own and rely on this one having
// passed.
Result<void> DialogPlugin::prepare(PluginContext& context) {
    if (!context.services().dialogs)
        return make_error("the dialog plugin needs the desktop's dialogs");
    return {};
}

CommandTable DialogPlugin::make_commands() {
    CommandTable table;
    table.add("open", RunsOn::UiThread, [this](Invocation&& call) { open(std::move(call)); });
    table.add("save", RunsOn::UiThread, [this](Invocation&& call) { save(std::move(call)); });
    table.add("message", RunsOn::UiThread, [this](Invocation&& call) { message(std::move(call)); });
    add_unsupported(table, name(), {"ask", "confirm"});
    return table;
}

void DialogPlugin::open(Invocation&& call) {
    Arguments args(call.args, "open");
    // The lambda gives the early returns of the parsing steps a Result to return into; the handler
    // itself returns void and rejects in one place.
    auto request = [&]() -> Result<std::pair<platform::OpenDialogOptions, bool>> {
        FRAMEWORK_TRY(options, args.options("options"));
        FRAMEWORK_TRY(common, common_options(options, "open"));
        Arguments flags(options, "open");
        FRAMEWORK_TRY(multiple, flags.flag("multiple", false));
        FRAMEWORK_TRY(directory, flags.flag("directory", false));
        FRAMEWORK_TRY(recursive, flags.flag("recursive", false));
        platform::OpenDialogOptions dialog{std::move(common.title), std::move(common.default_path),
                                           std::move(common.filters), multiple, directory};
        // `recursive` is no part of the dialog's options: it only decides how a picked folder is
        // admitted, so it travels beside them to the callback.
        return std::pair{std::move(dialog), recursive};
    }();
    if (!request.has_value())
        return call.reject(request.error().message);
    auto [options, recursive] = std::move(request).value();
    // Read now, because `options` is moved into `pick` below and the callback still needs the
    // flag.
    bool multiple = options.multiple;
    // The callback owns the call and may run after this function has returned. It also uses
    // `this`, so the plugin must still exist when the dialog is answered.
    context().services().dialogs->pick(
        std::move(options), [this, multiple, recursive, call = std::move(call)](auto picked) {
            if (!picked.has_value())
                return call.reject(picked.error().message);
            const auto& paths = picked.value();
            // An empty list means that nothing was picked; the page gets null and the scope stays
            // as it was.
            if (paths.empty())
                return call.resolve(nullptr);
            auto answer = json::array();
            for (const auto& path : paths) {
                // The error code keeps `is_directory` from throwing; a path that cannot be
                // examined counts as no folder and is admitted without what lies below it.
                std::error_code ec;
                // A picked folder brings what lies below it only when the page asked so.
                context().scopes().admit_fs_path(path, fs::is_directory(path, ec) && recursive);
                answer.push_back(path.string());
            }
            // A single pick is answered as a plain string, "/a" rather than ["/a"]. `front` has an
            // element because the empty list returned earlier.
            call.resolve(multiple ? answer : answer.front());
        });
}

void DialogPlugin::save(Invocation&& call) {
    Arguments args(call.args, "save");
    auto request = [&]() -> Result<platform::SaveDialogOptions> {
        FRAMEWORK_TRY(options, args.options("options"));
        FRAMEWORK_TRY(common, common_options(options, "save"));
        return platform::SaveDialogOptions{std::move(common.title), std::move(common.default_path),
                                           std::move(common.filters)};
    }();
    if (!request.has_value())
        return call.reject(request.error().message);
    context().services().dialogs->choose_save_path(
        std::move(request).value(), [this, call = std::move(call)](auto chosen) {
            if (!chosen.has_value())
                return call.reject(chosen.error().message);
            // There are two levels: the Result tells whether the dialog failed, the optional
            // inside it whether a path was chosen. No choice is answered with null, not with an
            // error.
            if (!chosen.value())
                return call.resolve(nullptr);
            // False admits the chosen path alone, without anything below it.
            context().scopes().admit_fs_path(*chosen.value(), false);
            call.resolve(chosen.value()->string());
        });
}

void DialogPlugin::message(Invocation&& call) {
    using platform::MessageButtons;
    using platform::MessageKind;
    // The names the page may send for `kind` and, below, for `buttons`. The tables are static
    // because they never change between calls.
    static const std::pair<std::string_view, MessageKind> kinds[] = {
        {"info", MessageKind::Info},
        {"warning", MessageKind::Warning},
        {"error", MessageKind::Error}};
    static const std::pair<std::string_view, MessageButtons> button_sets[] = {
        {"Ok", MessageButtons::Ok},
        {"OkCancel", MessageButtons::OkCancel},
        {"YesNo", MessageButtons::YesNo},
        {"YesNoCancel", MessageButtons::YesNoCancel}};

    Arguments args(call.args, "message");
    auto request = [&]() -> Result<platform::MessageOptions> {
        FRAMEWORK_TRY(text, args.string("message"));
        FRAMEWORK_TRY(title, args.optional_string("title"));
        FRAMEWORK_TRY(kind, one_of(args, "kind", MessageKind::Info, kinds));
        FRAMEWORK_TRY(buttons, one_of(args, "buttons", MessageButtons::Ok, button_sets));
        return platform::MessageOptions{title.value_or(""), std::move(text), kind, buttons};
    }();
    if (!request.has_value())
        return call.reject(request.error().message);
    // This callback needs no `this`, as a message admits nothing to the scope. The page receives
    // the service's text for the pressed button unchanged.
    context().services().dialogs->show_message(
        std::move(request).value(), [call = std::move(call)](Result<std::string> pressed) {
            if (!pressed.has_value())
                return call.reject(pressed.error().message);
            call.resolve(pressed.value());
        });
}

} // namespace framework::plugins

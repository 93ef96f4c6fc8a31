/*
 * Answers a page's file commands by turning each supported one into a whole-file operation. A call
 * builds a `Call` around the invocation, which takes paths from the arguments and puts them
 * through the scope, and the admitted path then goes to `file_operations`. The two reads answer
 * raw bytes and the rest answer JSON, so `run_command` splits them first. Errors travel as
 * `Result` values and end as a rejection to the page.
 */
#include "framework/plugins/fs_plugin.hpp"

#include "file_operations.hpp"
#include "framework/plugins/arguments.hpp"

#include <set>

namespace framework::plugins {

namespace {

namespace fs = std::filesystem;
namespace ops = file_operations;
using nlohmann::json;

// Handle- and watch-based commands: the pages only ever move whole files.
const std::set<std::string_view> unsupported_commands{"open",
                                                      "read",
                                                      "write",
                                                      "seek",
                                                      "fstat",
                                                      "ftruncate",
                                                      "read_text_file_lines",
                                                      "read_text_file_lines_next",
                                                      "watch",
                                                      "unwatch",
                                                      "size"};

// A name listed here also needs a branch in `run_command` or `run_json_command`, because the
// latter treats a name it does not match as `truncate`.
const std::set<std::string_view> supported_commands{
    "read_file", "read_text_file", "write_file", "write_text_file", "exists",
    "stat",      "lstat",          "mkdir",      "remove",          "rename",
    "copy_file", "read_dir",       "create",     "truncate"};

// Operations on a link itself (lstat, remove, rename) act on the link, which then must lie
// in a folder the scope admits, besides the scope admitting where it leads.
enum class Target { Resolved, AsNamed };

// Keeps references to the invocation and the scopes, so it must not outlive them; `run_command`
// holds it on its stack.
class Call {
  public:
    Call(const Invocation& call, ScopeGuard& scopes, std::string_view command)
        : m_call(call), m_scopes(scopes), m_args(call.args, command) {}

    // The scope judges the raw argument before the disk is asked about links. For a link "/d/l"
    // taken as named, "/d" must pass as well, and the result is the admitted folder joined with
    // "l", so the last component stays the link itself.
    Result<fs::path> path(std::string_view key, Target target = Target::Resolved) const {
        FRAMEWORK_TRY(raw, m_args.string(key));
        FRAMEWORK_TRY(admitted, m_scopes.check_fs_path(raw));
        auto named = fs::path(raw).lexically_normal();
        std::error_code ec;
        // A missing path is no symlink, so a rename to a new name takes this exit with the
        // admitted path.
        if (target == Target::Resolved || !fs::is_symlink(fs::symlink_status(named, ec)))
            return admitted;
        auto folder = m_scopes.check_fs_path(named.parent_path().string());
        if (!folder.has_value())
            return make_error("forbidden path: " + raw);
        return folder.value() / named.filename();
    }
    // A call without an "options" object gets the fallback, just as one that leaves out the key
    // does.
    Result<bool> option(std::string_view key, bool fallback) const {
        FRAMEWORK_TRY(options, m_args.options("options"));
        return Arguments(options, m_call.command).flag(key, fallback);
    }
    const Arguments& args() const { return m_args; }
    const Invocation& invocation() const { return m_call; }

  private:
    const Invocation& m_call;
    ScopeGuard& m_scopes;
    Arguments m_args;
};

Result<ops::WriteOptions> write_options(const Call& call) {
    FRAMEWORK_TRY(append, call.option("append", false));
    FRAMEWORK_TRY(create, call.option("create", true));
    FRAMEWORK_TRY(create_new, call.option("createNew", false));
    // Filled by position, so the order must match the fields of `WriteOptions`.
    return ops::WriteOptions{append, create, create_new};
}

// Every command but the two reads answers JSON.
Result<json> run_json_command(std::string_view command, const Call& call) {
    if (command == "write_file" || command == "write_text_file") {
        FRAMEWORK_TRY(path, call.path("path"));
        FRAMEWORK_TRY(options, write_options(call));
        // The content is the invocation's body, not an argument, and the text variant writes its
        // bytes unchanged.
        return json_answer(ops::write_whole_file(path, call.invocation().body, options));
    }
    if (command == "exists") {
        FRAMEWORK_TRY(path, call.path("path"));
        std::error_code ec;
        // With an error code the query does not throw; a failed lookup answers false.
        return json(fs::exists(path, ec));
    }
    if (command == "stat") {
        FRAMEWORK_TRY(path, call.path("path"));
        return ops::file_info(path, true);
    }
    if (command == "lstat") {
        FRAMEWORK_TRY(path, call.path("path", Target::AsNamed));
        return ops::file_info(path, false);
    }
    if (command == "read_dir") {
        FRAMEWORK_TRY(path, call.path("path"));
        return ops::list_folder(path);
    }
    if (command == "mkdir") {
        FRAMEWORK_TRY(path, call.path("path"));
        FRAMEWORK_TRY(recursive, call.option("recursive", false));
        return json_answer(ops::make_folder(path, recursive));
    }
    if (command == "remove") {
        FRAMEWORK_TRY(path, call.path("path", Target::AsNamed));
        FRAMEWORK_TRY(recursive, call.option("recursive", false));
        return json_answer(ops::remove(path, recursive));
    }
    if (command == "rename") {
        FRAMEWORK_TRY(from, call.path("oldPath", Target::AsNamed));
        // Taken as named too, so an existing link at the new name is passed on as that link, not
        // as its target.
        FRAMEWORK_TRY(to, call.path("newPath", Target::AsNamed));
        return json_answer(ops::rename(from, to));
    }
    if (command == "copy_file") {
        FRAMEWORK_TRY(from, call.path("fromPath"));
        FRAMEWORK_TRY(to, call.path("toPath"));
        return json_answer(ops::copy_file(from, to));
    }
    if (command == "create") {
        FRAMEWORK_TRY(path, call.path("path"));
        // An empty body with default options: `create_new` is false, so an existing file is no
        // error.
        return json_answer(ops::write_whole_file(path, {}, {}));
    }
    // "truncate"
    FRAMEWORK_TRY(path, call.path("path"));
    // A missing "len" counts as 0, which empties the file.
    FRAMEWORK_TRY(length, call.args().optional_unsigned_integer("len"));
    return json_answer(ops::truncate(path, length.value_or(0)));
}

void run_command(std::string_view command, const Invocation& invocation, ScopeGuard& scopes) {
    Call call(invocation, scopes, command);
    if (command == "read_file" || command == "read_text_file") {
        // The text variant sends bytes too: the page decodes them as UTF-8.
        auto bytes = [&]() -> Result<Bytes> {
            // `FRAMEWORK_TRY` returns from the lambda, so a refused path lands in `bytes`;
            // `run_command` returns void and could not carry it.
            FRAMEWORK_TRY(path, call.path("path"));
            return ops::read_whole_file(path);
        }();
        if (bytes.has_value())
            invocation.resolve_bytes(std::move(bytes).value());
        else
            invocation.reject(bytes.error().message);
        // Without this return a read would go on to `run_json_command`, match no name there and
        // run as a truncate to 0.
        return;
    }
    answer(invocation, run_json_command(command, call));
}

} // namespace

CommandTable FsPlugin::make_commands() {
    CommandTable table;
    add_unsupported(table, name(), unsupported_commands);
    for (auto command : supported_commands) {
        // Captures the view by value, since the loop variable is gone when the handler runs; the
        // views point at string literals. The context is asked for at call time, not while the
        // table is built.
        table.add(std::string(command), RunsOn::Blocking, [this, command](Invocation&& call) {
            run_command(command, call, context().scopes());
        });
    }
    return table;
}

} // namespace framework::plugins

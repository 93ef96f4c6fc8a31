/*
 * Answers the os commands for pages on Linux. The table binds fixed answers to literals, while
 * version, architecture and locale are gathered from files, uname and the environment when called
 * and interpreted with the os_facts functions. Nothing is cached, so each call reads its source
 * again.
 */
#include "framework/plugins/os_plugin.hpp"

#include "framework/plugins/arguments.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace framework::plugins {

namespace {

nlohmann::json system_version() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        // A file that opens but has no usable VERSION_ID, as on a rolling release, moves on to the
        // next file and finally to the kernel release from uname.
        if (auto version = os_facts::release_version(text.str()))
            return *version;
    }
    struct utsname names {};
    if (::uname(&names) == 0)
        return names.release;
    return "Unknown";
}

nlohmann::json machine_architecture() {
    struct utsname names {};
    if (::uname(&names) != 0)
        return "unknown";
    return os_facts::architecture(names.machine);
}

} // namespace

CommandTable OsPlugin::make_commands() {
    CommandTable table;
    table.add({"platform", "os_type"}, RunsOn::UiThread,
              [](Invocation&& call) { call.resolve("linux"); });
    table.add("family", RunsOn::UiThread, [](Invocation&& call) { call.resolve("unix"); });
    table.add("arch", RunsOn::UiThread,
              [](Invocation&& call) { call.resolve(machine_architecture()); });
    table.add("version", RunsOn::UiThread,
              [](Invocation&& call) { call.resolve(system_version()); });
    table.add("exe_extension", RunsOn::UiThread, [](Invocation&& call) { call.resolve(""); });
    table.add("locale", RunsOn::UiThread, [](Invocation&& call) {
        auto tag = os_facts::locale_tag(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                        std::getenv("LANG"));
        // A missing tag is sent as JSON null, so the page can tell it from a real locale.
        call.resolve(tag ? nlohmann::json(*tag) : nlohmann::json(nullptr));
    });
    add_unsupported(table, "os", {"hostname"});
    return table;
}

} // namespace framework::plugins

#include "framework/plugins/os_plugin.hpp"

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

bool OsPlugin::handle(std::string_view command, Invocation&& call) {
    if (command == "platform" || command == "os_type")
        call.resolve("linux");
    else if (command == "family")
        call.resolve("unix");
    else if (command == "arch")
        call.resolve(machine_architecture());
    else if (command == "version")
        call.resolve(system_version());
    else if (command == "exe_extension")
        call.resolve("");
    else if (command == "locale") {
        auto tag = os_facts::locale_tag(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                        std::getenv("LANG"));
        call.resolve(tag ? nlohmann::json(*tag) : nlohmann::json(nullptr));
    } else
        return false;
    return true;
}

} // namespace framework::plugins

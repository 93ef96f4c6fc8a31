#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#ifndef PLUGIN_MANIFEST
#error "PLUGIN_MANIFEST must name the plugin's permissions/manifest.json"
#endif

namespace framework::plugins::testing {

// Every command name the plugin's permission manifest knows: its "commands" and the names
// its permissions allow or deny, once each, in byte order (the order of
// CommandTable::names).
inline std::vector<std::string> manifest_commands() {
    std::ifstream in{std::filesystem::path(PLUGIN_MANIFEST)};
    const auto manifest = nlohmann::json::parse(in);
    std::set<std::string> names;
    for (const auto& name : manifest.at("commands"))
        names.insert(name.get<std::string>());
    const auto permissions = manifest.find("permissions");
    if (permissions != manifest.end()) {
        for (const auto& rule : *permissions) {
            for (const char* list : {"allow", "deny"}) {
                const auto listed = rule.find(list);
                if (listed == rule.end())
                    continue;
                for (const auto& name : *listed)
                    names.insert(name.get<std::string>());
            }
        }
    }
    return {names.begin(), names.end()};
}

} // namespace framework::plugins::testing

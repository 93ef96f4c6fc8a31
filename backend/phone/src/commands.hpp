#pragma once

#include <lumvo_server/result.hpp>
#include <map>
#include <string>
#include <vector>

namespace lumvo::phone {

// A sub-command's arguments: "--name value" options and the remaining positional words.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
};

// Runs one sub-command against the phone kept in `state_folder`; its results go to stdout
// as one JSON object per line.
lumvo::Result<void> run_command(const std::string& state_folder, const std::string& command,
                                const Arguments& arguments);

} // namespace lumvo::phone

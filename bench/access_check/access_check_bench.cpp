// The cost of the access check on one page call, and of the scope checks a plugin makes.
//   build/bin/bench_access_check
#include "framework/access_authority.hpp"
#include "framework/access_scopes.hpp"
#include "lumvo/resolved_access_table.hpp"
#include "path_pattern.hpp"
#include "path_resolution.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace {

const framework::AccessAuthority& authority() {
    static auto made = framework::AccessAuthority::create(lumvo::resolved_access_table());
    return *made.value();
}

void check(benchmark::State& state, framework::AccessCall call) {
    for (auto _ : state) {
        auto result = authority().check(call);
        benchmark::DoNotOptimize(result);
    }
}

constexpr auto local = framework::AccessContext::local;
constexpr auto remote = framework::AccessContext::remote;
constexpr std::string_view page = "app://localhost/index.html";

// Two entries with eight label patterns each, the label matched last.
BENCHMARK_CAPTURE(check, allowed_two_entries,
                  {"plugin:event|emit", "transfer-history", "transfer-history", local, page});
BENCHMARK_CAPTURE(check, allowed_one_scoped_entry,
                  {"plugin:opener|open_path", "settings", "settings", local, page});
BENCHMARK_CAPTURE(check, refused_label, {"plugin:store|get", "intruder", "intruder", local, page});
BENCHMARK_CAPTURE(check, refused_unknown_key,
                  {"plugin:window|destroy", "main", "main", local, page});
BENCHMARK_CAPTURE(check, refused_remote_page,
                  {"plugin:store|get", "auth", "auth", remote, "https://localhost/"});
BENCHMARK_CAPTURE(check, application_command,
                  {"get_device_info", "settings", "settings", local, page});

// A file-system path against the 29 patterns of the fs scope, with normalisation and the
// link resolution (one lstat per component) that every path check makes.
// Home and Downloads under `home`, the temporary folder "/tmp", no other folder.
framework::FolderResolver folders_below(std::filesystem::path home) {
    return [home](std::string_view variable) -> std::optional<std::filesystem::path> {
        if (variable == "$HOME") {
            return home;
        }
        if (variable == "$DOWNLOAD") {
            return home / "Downloads";
        }
        if (variable == "$TEMP") {
            return "/tmp";
        }
        return std::nullopt;
    };
}

void fs_path(benchmark::State& state, std::string path) {
    auto guard = framework::make_scope_guard(lumvo::resolved_access_table(),
                                             folders_below("/tmp/bench-home"));
    for (auto _ : state) {
        auto result = guard.value()->check_fs_path(path);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(fs_path, allowed_in_downloads,
                  std::string("/tmp/bench-home/Downloads/photo.jpg"));
BENCHMARK_CAPTURE(fs_path, refused_hidden, std::string("/tmp/bench-home/Documents/../.ssh/id_rsa"));

// The two halves of a path check apart: the pattern tests on a path that is already
// resolved, and the resolution itself (its lstat calls dominate).
void fs_patterns_only(benchmark::State& state) {
    auto folders = folders_below("/home/u");
    std::vector<framework::access::PathPattern> patterns;
    for (auto value : lumvo::resolved_access_table().global_scopes[0].scope.allow) {
        auto text = nlohmann::json::parse(value).at("path").get<std::string>();
        if (auto compiled = framework::access::PathPattern::compile(text, folders);
            compiled.value().has_value()) {
            patterns.push_back(*compiled.value());
        }
    }
    // Refused, so every one of the 29 patterns is tried.
    auto components = framework::access::path_components("/home/u/.ssh/id_rsa");
    for (auto _ : state) {
        bool any = false;
        for (const auto& pattern : patterns) {
            any = any || pattern.matches(components);
        }
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(fs_patterns_only);

void fs_resolution_only(benchmark::State& state) {
    for (auto _ : state) {
        auto resolved = framework::access::resolve_path("/tmp/bench-home/Downloads/photo.jpg");
        benchmark::DoNotOptimize(resolved);
    }
}
BENCHMARK(fs_resolution_only);

} // namespace

BENCHMARK_MAIN();

/*
 * Provides a scope guard that refuses every path, URL and shell target with an error naming it. It
 * holds no state, so its answers do not depend on earlier calls.
 */
#pragma once

#include "framework/scope_guard.hpp"

#include <string>

namespace framework {

// The scopes an application gets when it configures none: nothing outside is admitted.
class DenyAllScopes final : public ScopeGuard {
  public:
    Result<std::filesystem::path> check_fs_path(std::string_view path) const override {
        return make_error("forbidden path: " + std::string(path));
    }
    // Admitting a path is accepted silently but has no effect: `check_fs_path` still refuses it
    // afterwards. An application that wants to admit paths at run time must supply its own guard.
    void admit_fs_path(const std::filesystem::path&, bool) override {}
    Result<void> check_open_url(std::string_view url) const override {
        return make_error("Not allowed to open url " + std::string(url));
    }
    Result<void> check_open_path(std::string_view path) const override {
        return make_error("Not allowed to open path " + std::string(path));
    }
    Result<void> check_http_url(std::string_view url) const override {
        return make_error("url not allowed on the configured scope: " + std::string(url));
    }
    Result<void> check_shell_open(std::string_view target) const override {
        return make_error("Scoped command argument was not allowed by the configured scope: " +
                          std::string(target));
    }
};

} // namespace framework

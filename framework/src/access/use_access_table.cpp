/*
 * Builds the two run-time gates from a single access table and installs them on the application
 * builder. The check closure turns each request into an access context and passes on the
 * authority's verdict, while the scope guard gets a resolver that turns path variables into
 * folders. Both objects are made before the builder is touched, so a table that fails to build
 * either one leaves the builder as it was.
 */
#include "framework/access_authority.hpp"
#include "framework/access_builder.hpp"
#include "framework/access_scopes.hpp"
#include "framework/paths.hpp"

#include <memory>
#include <optional>

namespace framework {

AccessCheck make_access_check(std::shared_ptr<const AccessAuthority> authority) {
    return [authority = std::move(authority)](const AccessRequest& request) -> Result<void> {
        // Local is the only origin treated as local; any other value counts as remote.
        auto page =
            request.origin == PageOrigin::Local ? AccessContext::local : AccessContext::remote;
        FRAMEWORK_TRY_VOID(authority->check(
            {request.command, request.window_label, request.webview_label, page, request.url}));
        return ok();
    };
}

Result<void> use_access_table(ApplicationBuilder& builder, const AccessTableData& table,
                              std::string_view identifier) {
    // The closure later shares ownership of this authority, which keeps it alive as long as the
    // installed check.
    FRAMEWORK_TRY(authority, AccessAuthority::create(table));
    FRAMEWORK_TRY(scopes,
                  make_scope_guard(table,
                                   [identifier = std::string(identifier)](std::string_view variable)
                                       -> std::optional<std::filesystem::path> {
                                       // The identifier was copied into the closure because the
                                       // caller's view may end before a variable is resolved.
                                       // Unknown variables and folders that cannot be resolved
                                       // both yield nullopt.
                                       auto directory = base_directory_from_variable(variable);
                                       if (!directory.has_value()) {
                                           return std::nullopt;
                                       }
                                       auto folder = resolve_base_directory(*directory, identifier);
                                       return folder.has_value() ? std::optional(folder.value())
                                                                 : std::nullopt;
                                   }));

    builder.access_check(make_access_check(std::move(authority)));
    builder.scopes(std::shared_ptr<ScopeGuard>(std::move(scopes)));
    return ok();
}

} // namespace framework

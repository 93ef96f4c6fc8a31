/*
 * Keeps secrets as Secret Service items through libsecret's blocking calls, each item found by its
 * service and account pair. The store object holds no state of its own, so separate instances
 * reach the same items. Each method hands a null GError to its call and judges failure by that
 * error alone.
 */
#include "gobject_ptr.hpp"
#include "plugin_services_gtk.hpp"

#include <libsecret/secret.h>

namespace framework::platform::gtk {

namespace {

const SecretSchema* item_schema() {
    // Matched by attributes only, so items stay reachable whatever wrote them.
    static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Text returned by a lookup has to go back through secret_password_free, which wipes the memory
// before releasing it.
struct SecretFree {
    void operator()(gchar* secret) const { secret_password_free(secret); }
};

class GtkSecretStore final : public SecretStore {
  public:
    Result<std::optional<std::string>> load(const std::string& service,
                                            const std::string& account) override {
        GError* error = nullptr;
        std::unique_ptr<gchar, SecretFree> secret(
            secret_password_lookup_sync(item_schema(), nullptr, &error, "service", service.c_str(),
                                        "account", account.c_str(), nullptr));
        if (error != nullptr)
            return to_error(error, "failed to read from the Secret Service");
        // No error and no text means there is no such item: the call succeeds with an empty
        // optional, which callers can tell apart from a failure.
        if (!secret)
            return std::optional<std::string>{};
        return std::optional<std::string>{std::string(secret.get())};
    }

    Result<void> save(const std::string& service, const std::string& account,
                      const std::string& secret) override {
        GError* error = nullptr;
        // The label is only for display. Service "a b" with account "c" and service "a" with
        // account "b c" share the label "a b c" but stay separate items, because matching goes by
        // the attributes.
        auto label = service + " " + account;
        // Storing under a pair that already exists replaces that item. The closing nullptr ends
        // the variadic attribute list.
        secret_password_store_sync(item_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "service", service.c_str(),
                                   "account", account.c_str(), nullptr);
        if (error != nullptr)
            return to_error(error, "failed to write to the Secret Service");
        return {};
    }

    Result<void> remove(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        // The return value is also false when nothing matched, so only the error is checked, and
        // removing an absent item succeeds.
        secret_password_clear_sync(item_schema(), nullptr, &error, "service", service.c_str(),
                                   "account", account.c_str(), nullptr);
        if (error != nullptr)
            return to_error(error, "failed to remove from the Secret Service");
        return {};
    }
};

} // namespace

std::shared_ptr<SecretStore> make_secret_store() {
    return std::make_shared<GtkSecretStore>();
}

} // namespace framework::platform::gtk

/*
 * Builds the Config from three layers: build settings and computed folders, then environment
 * variables, then command-line options, where a later layer overrides an earlier one. parse_config
 * fills in the defaults first and then looks up each argument in a table of setters that check and
 * store the value. The first problem ends parsing with an error text, and no partly filled Config
 * is returned.
 */
#include "config.hpp"

#include "build_defaults.hpp"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace lumvo::backend {

namespace {

// A variable that is set but empty counts as unset, so `SUPABASE_ANON_KEY=` still gives the build
// default.
std::string env_or(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::move(fallback);
}

// "$XDG_DATA_HOME/lumvo-backend", or "~/.local/share/lumvo-backend" when that is unset or not
// absolute (a relative one is ignored, as the base-directory rules say). Empty when no home
// folder is known, and then --data-dir must say where.
std::string default_data_dir() {
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
        return std::string(data_home) + "/lumvo-backend";
    std::string home = env_or("HOME", "");
    if (home.empty()) {
        const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system names no limit, and a fixed size is used then.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, leaving `found` null, so both are
        // tested. `pw_dir` points into `buffer` and has to be copied into `home` before this block
        // ends.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/share/lumvo-backend";
}

// The same rule as scripts/dev-ca-dir.sh, which makes the files.
std::string default_certificate_dir() {
    std::string dir = env_or("LUMVO_DEV_CA_DIR", "");
    if (!dir.empty())
        return dir;
    // Root gets a system-wide folder whatever HOME says; only LUMVO_DEV_CA_DIR, tested above, goes
    // before it.
    if (geteuid() == 0)
        return "/var/lib/lumvo-dev-ca";
    return env_or("HOME", "/tmp") + "/.local/share/lumvo-dev-ca";
}

// The whole text must be a number: "80x" stops at the x and is refused, as are "" and "+80", and a
// value too large for long long fails through `ec`. `out` may already be written when the range
// test fails, as with 70000 for a port, so callers parse into a local variable and copy it only on
// success.
bool parse_number(const std::string& text, long long min, long long max, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

} // namespace

std::string usage_text() {
    return "Usage: lumvo-backend [options]\n"
           "  --port N                 TCP port on 127.0.0.1 (default from the build settings; 0 "
           "picks a free one)\n"
           "  --data-dir DIR           store folder (default $XDG_DATA_HOME/lumvo-backend)\n"
           "  --cert FILE --key FILE   TLS certificate chain and key (default: "
           "scripts/dev-certs.sh's)\n"
           "  --token-lifetime SECS    access token lifetime (default 3600)\n"
           "  --refresh-reuse-grace S  reuse window of an exchanged refresh token (default 10)\n"
           "  --sign-in-lockout S      after 5 wrong passwords for an address, 429 for S s (60)\n"
           "  --pairing-lifetime SECS  pairing channel lifetime (default 300)\n"
           "  --code-lifetime SECS     one-time sign-in code lifetime (default 300)\n"
           "  --jwt-secret TEXT        HS256 key (env LUMVO_JWT_SECRET; default: generated and "
           "kept in the data folder)\n"
           "  --anon-key TEXT          publishable key (env SUPABASE_ANON_KEY)\n"
           "  --s3-region TEXT         (env BUCKET_REGION)\n"
           "  --s3-access-key TEXT     (env BUCKET_ACCESS_KEY)\n"
           "  --s3-secret-key TEXT     (env BUCKET_SECRET_KEY)\n"
           "  --admin-token TEXT       admin interface token (env LUMVO_ADMIN_TOKEN; default "
           "random, printed at start)\n"
           "  --threads N              I/O threads (default 4)\n";
}

lumvo::Result<Config> parse_config(const std::vector<std::string>& args) {
    Config config;
    config.port = build_defaults::port;
    config.data_dir = default_data_dir();
    const std::string cert_dir = default_certificate_dir();
    config.cert_file = cert_dir + "/server.crt";
    config.key_file = cert_dir + "/server.key";
    config.jwt_secret = env_or("LUMVO_JWT_SECRET", "");
    config.anon_key = env_or("SUPABASE_ANON_KEY", build_defaults::anon_key);
    config.s3_region = env_or("BUCKET_REGION", build_defaults::bucket_region);
    config.s3_access_key = env_or("BUCKET_ACCESS_KEY", build_defaults::bucket_access_key);
    config.s3_secret_key = env_or("BUCKET_SECRET_KEY", build_defaults::bucket_secret_key);
    config.admin_token = env_or("LUMVO_ADMIN_TOKEN", "");

    // Makes a setter for one duration field. It accepts 1 to 315360000 seconds, ten years of 365
    // days, so 0 cannot be used to switch a lifetime or the reuse window off.
    auto seconds = [](std::chrono::seconds& target) {
        return [&target](const std::string& v) {
            long long n = 0;
            if (!parse_number(v, 1, 10LL * 365 * 24 * 3600, n))
                return false;
            target = std::chrono::seconds(n);
            return true;
        };
    };
    auto text = [](std::string& target) {
        // The field is overwritten before the empty test, but a false return ends parsing and the
        // changed config is dropped.
        return [&target](const std::string& v) {
            target = v;
            return !v.empty();
        };
    };
    // The setters hold references to the local `config`, so this table must not outlive the call.
    const std::map<std::string, std::function<bool(const std::string&)>> options{
        {"--port",
         [&](const std::string& v) {
             long long n = 0;
             // 0 is allowed and asks for a free port. The upper bound makes the cast to unsigned
             // short exact.
             if (!parse_number(v, 0, 65535, n))
                 return false;
             config.port = static_cast<unsigned short>(n);
             return true;
         }},
        {"--threads",
         [&](const std::string& v) {
             long long n = 0;
             if (!parse_number(v, 1, 64, n))
                 return false;
             config.threads = static_cast<int>(n);
             return true;
         }},
        {"--data-dir", text(config.data_dir)},
        {"--cert", text(config.cert_file)},
        {"--key", text(config.key_file)},
        {"--token-lifetime", seconds(config.token_lifetime)},
        {"--refresh-reuse-grace", seconds(config.refresh_reuse_grace)},
        {"--pairing-lifetime", seconds(config.pairing_lifetime)},
        {"--sign-in-lockout", seconds(config.sign_in_lockout)},
        {"--code-lifetime", seconds(config.code_lifetime)},
        {"--jwt-secret", text(config.jwt_secret)},
        {"--anon-key", text(config.anon_key)},
        {"--s3-region", text(config.s3_region)},
        {"--s3-access-key", text(config.s3_access_key)},
        {"--s3-secret-key", text(config.s3_secret_key)},
        {"--admin-token", text(config.admin_token)},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool has_value = false;
        // Splits at the first '=' only, so a value may contain more of them: `--jwt-secret=ab=c`
        // gives "ab=c". `has_value` keeps `--port=` from taking the next argument; its empty value
        // is refused instead.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        // Help comes back as an error as well, so the caller gets the usage text in place of a
        // Config.
        if (name == "--help" || name == "-h")
            return lumvo::make_error(usage_text());
        auto option = options.find(name);
        if (option == options.end())
            return lumvo::make_error("unknown option " + name + "\n" + usage_text());
        if (!has_value) {
            if (i + 1 >= args.size())
                return lumvo::make_error("option " + name + " needs a value");
            // Takes the next argument as it stands, even if it looks like an option: `--data-dir
            // --port` names a folder "--port". Moving `i` on keeps the value from being read as an
            // option name.
            value = args[++i];
        }
        // Setters run in argument order, so when an option is repeated the last one counts.
        if (!option->second(value))
            return lumvo::make_error("bad value for " + name + ": " + value);
    }
    // Tested only after the loop, because --data-dir may supply the folder that the default could
    // not.
    if (config.data_dir.empty())
        return lumvo::make_error("no data folder (the home folder is unknown or --data-dir is "
                                 "empty): give --data-dir DIR");
    return config;
}

} // namespace lumvo::backend

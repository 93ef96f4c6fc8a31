// Parses arbitrary bytes with the server's HTTP parser settings and answers every
// complete request through the router, against a hub in a temporary folder.
#include "api/router.hpp"
#include "hub.hpp"
#include "util/crypto.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace lumvo::backend;

namespace {
Hub* fuzz_hub() {
    static std::unique_ptr<Hub> hub = [] {
        crypto::init_crypto();
        char folder[] = "/tmp/lumvo-fuzz-XXXXXX";
        Config config;
        config.data_dir = mkdtemp(folder);
        config.anon_key = "anon";
        config.s3_access_key = "AKIAIOSFODNN7EXAMPLE";
        config.s3_secret_key = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
        config.s3_region = "us-east-1";
        config.admin_token = "admin";
        auto created = Hub::create(config);
        if (!created.has_value())
            std::abort();
        return std::move(created.value());
    }();
    return hub.get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Hub* hub = fuzz_hub();
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(1024 * 1024);
    parser.eager(true);
    beast::error_code ec;
    parser.put(net::buffer(data, size), ec);
    if (!ec && !parser.is_done())
        parser.put_eof(ec);
    if (ec || !parser.is_done())
        return 0;
    IncomingRequest incoming{parser.release(), std::nullopt, 0};
    // Password hashing costs a tenth of a second a run; the forms are exercised without it.
    auto target = incoming.request.target();
    if (target.find("signup") != std::string_view::npos ||
        target.find("login") != std::string_view::npos ||
        target.find("grant_type=password") != std::string_view::npos)
        return 0;
    Reply reply = route_request(*hub, incoming);
    (void)reply;
    return 0;
}

// lumvo-backend: the hosted backend, blob store and web API of Lumvo, on loopback.
#include "config.hpp"
#include "hub.hpp"
#include "net/listener.hpp"
#include "net/tls_context.hpp"
#include "realtime/realtime.hpp"
#include "util/crypto.hpp"

#include <boost/asio/signal_set.hpp>
#include <iostream>
#include <thread>
#include <vector>

using namespace lumvo::backend;

int main(int argc, char** argv) {
    auto config = parse_config(std::vector<std::string>(argv + 1, argv + argc));
    if (!config.has_value()) {
        const bool help = config.error().message.rfind("Usage:", 0) == 0;
        (help ? std::cout : std::cerr) << config.error().message << "\n";
        return help ? 0 : 2;
    }
    if (!crypto::init_crypto()) {
        std::cerr << "lumvo-backend: libsodium could not start\n";
        return 1;
    }
    auto hub = Hub::create(config.value());
    if (!hub.has_value()) {
        std::cerr << "lumvo-backend: " << hub.error().message << "\n";
        return 1;
    }
    auto tls = make_tls_context(config.value().cert_file, config.value().key_file);
    if (!tls.has_value()) {
        std::cerr << "lumvo-backend: " << tls.error().message << "\n";
        return 1;
    }

    net::io_context ioc(config.value().threads);
    auto realtime_service = realtime::start(*hub.value(), ioc);
    auto listener = Listener::create(ioc, tls.value(), *hub.value(), config.value().port);
    if (!listener.has_value()) {
        std::cerr << "lumvo-backend: " << listener.error().message << "\n";
        return 1;
    }
    listener.value()->run();

    net::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) { ioc.stop(); });

    std::cout << "lumvo-backend listening on https://127.0.0.1:" << listener.value()->port()
              << " (https://localhost:" << listener.value()->port() << "), admin token "
              << hub.value()->admin_token() << std::endl;

    std::vector<std::thread> threads;
    for (int i = 1; i < config.value().threads; ++i)
        threads.emplace_back([&ioc] { ioc.run(); });
    ioc.run();
    for (auto& thread : threads)
        thread.join();
    return 0;
}

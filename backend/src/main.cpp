// lumvo-backend: the hosted backend, blob store and web API of Lumvo, on loopback.
#include "config.hpp"
#include "hub.hpp"
#include "net/listener.hpp"
#include "net/tls_context.hpp"
#include "realtime/realtime.hpp"
#include "util/crypto.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/signal_set.hpp>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace lumvo::backend;

int main(int argc, char** argv) {
    // Skips argv[0], so parse_config sees only the options.
    auto config = parse_config(std::vector<std::string>(argv + 1, argv + argc));
    if (!config.has_value()) {
        // Help arrives as an Error too and is recognised only by its text starting with "Usage:".
        // It goes to stdout with exit code 0, any other message to stderr with 2.
        const bool help = config.error().message.rfind("Usage:", 0) == 0;
        (help ? std::cout : std::cerr) << config.error().message << "\n";
        return help ? 0 : 2;
    }
    // Must come before Hub::create, which may draw a random key and admin token.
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

    // One io_context per I/O thread, each run by that thread alone (see Listener).
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<net::io_context*> context_list;
    // A thread count of zero or less still gives one context, which contexts.front() below depends
    // on.
    for (int i = 0; i < std::max(1, config.value().threads); ++i) {
        contexts.push_back(std::make_unique<net::io_context>(1));
        context_list.push_back(contexts.back().get());
    }
    // The main thread runs this context; it also carries the realtime service and the signals.
    net::io_context& ioc = *contexts.front();
    auto realtime_service = realtime::start(*hub.value(), ioc);
    auto listener = Listener::create(context_list, tls.value(), *hub.value(), config.value().port);
    if (!listener.has_value()) {
        std::cerr << "lumvo-backend: " << listener.error().message << "\n";
        return 1;
    }
    listener.value()->run();

    net::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        for (auto& context : contexts)
            context->stop();
    });

    // The port is asked of the listener because the configured one may be 0, where the system
    // picks a free port.
    std::cout << "lumvo-backend listening on https://127.0.0.1:" << listener.value()->port()
              << " (https://localhost:" << listener.value()->port() << "), admin token "
              << hub.value()->admin_token() << std::endl;

    // Connections come and go: each context keeps running while it has none.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> idle_guards;
    // Without a guard, run() would return at once on a context that has no connection yet.
    for (auto& context : contexts)
        idle_guards.push_back(net::make_work_guard(*context));
    std::vector<std::thread> threads;
    // Starts at 1 because the main thread runs context 0: four contexts need three extra threads.
    for (std::size_t i = 1; i < contexts.size(); ++i)
        threads.emplace_back([context = contexts[i].get()] { context->run(); });
    ioc.run();
    // Stopping a context twice is harmless, and the joins below would wait forever on one still
    // running.
    for (auto& context : contexts)
        context->stop();
    for (auto& thread : threads)
        thread.join();
    // Locals go in reverse order: the contexts, with any sessions held by pending handlers, are
    // destroyed before the hub those sessions refer to.
    return 0;
}

/*
 * Opens a listening socket on the loopback address and deals accepted connections out to the given
 * io_contexts in rotation. create must succeed before run, which queues the first accept; the
 * handler of an accept starts a session and queues the next one. stop closes the acceptor, and
 * that ends the chain.
 */
#include "net/listener.hpp"

#include "net/http_session.hpp"

namespace lumvo::backend {

// The list must not be empty, because the acceptor takes its executor from the first context.
Listener::Listener(std::vector<net::io_context*> contexts, std::shared_ptr<ssl::context> tls,
                   Hub& hub)
    : m_contexts(std::move(contexts)), m_tls(std::move(tls)), m_hub(hub),
      m_acceptor(*m_contexts.front()) {}

lumvo::Result<std::shared_ptr<Listener>> Listener::create(std::vector<net::io_context*> contexts,
                                                          std::shared_ptr<ssl::context> tls,
                                                          Hub& hub, unsigned short port) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<Listener> listener(new Listener(std::move(contexts), std::move(tls), hub));
    // Loopback only: this server stands in for services on the user's own machine.
    net::ip::tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    beast::error_code ec;
    auto& acceptor = listener->m_acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step is skipped once ec is set, so the error below reports the first failure.
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return lumvo::make_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 ec.message());
    // With port 0 the system picks a free port, so the real one is read back from the socket.
    listener->m_port = acceptor.local_endpoint().port();
    return listener;
}

void Listener::run() {
    do_accept();
}

void Listener::stop() {
    net::post(m_acceptor.get_executor(), [self = shared_from_this()] {
        beast::error_code ec;
        self->m_acceptor.close(ec);
    });
}

void Listener::do_accept() {
    // Only the acceptor's own thread touches m_next_context.
    net::io_context& next = *m_contexts[m_next_context];
    m_next_context = (m_next_context + 1) % m_contexts.size();
    // The accepted socket belongs to next, while this handler runs on the acceptor's executor. The
    // captured pointer keeps the listener alive while an accept is pending.
    m_acceptor.async_accept(
        next, [self = shared_from_this()](beast::error_code ec, net::ip::tcp::socket socket) {
            // An accept that finished just before stop closed the acceptor arrives without an
            // error; is_open catches it.
            if (ec == net::error::operation_aborted || !self->m_acceptor.is_open())
                return;
            if (!ec)
                std::make_shared<HttpSession>(std::move(socket), self->m_tls, self->m_hub)->run();
            self->do_accept();
        });
}

} // namespace lumvo::backend

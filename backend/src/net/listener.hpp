#pragma once

#include "net/http_types.hpp"

#include <lumvo_server/result.hpp>
#include <memory>
#include <vector>

namespace lumvo::backend {

class Hub;

// Accepts TCP connections on 127.0.0.1 and starts an HttpSession for each. The I/O threads
// each run an io_context of their own, and connections are dealt to them in turn: a
// connection's work stays on one thread, so no completion is handed between threads and
// no strand or scheduler lock is needed to keep it in order.
class Listener : public std::enable_shared_from_this<Listener> {
  public:
    static lumvo::Result<std::shared_ptr<Listener>> create(std::vector<net::io_context*> contexts,
                                                           std::shared_ptr<ssl::context> tls,
                                                           Hub& hub, unsigned short port);

    unsigned short port() const { return m_port; }
    void run();
    void stop();

  private:
    Listener(std::vector<net::io_context*> contexts, std::shared_ptr<ssl::context> tls, Hub& hub);
    void do_accept();

    std::vector<net::io_context*> m_contexts;
    std::size_t m_next_context = 0;
    std::shared_ptr<ssl::context> m_tls;
    Hub& m_hub;
    net::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
};

} // namespace lumvo::backend

#pragma once

#include "net/http_types.hpp"

#include <framework/result.hpp>
#include <memory>

namespace lumvo::backend {

class Hub;

// Accepts TCP connections on 127.0.0.1 and starts an HttpSession for each, on its own
// strand.
class Listener : public std::enable_shared_from_this<Listener> {
  public:
    static framework::Result<std::shared_ptr<Listener>>
    create(net::io_context& ioc, std::shared_ptr<ssl::context> tls, Hub& hub, unsigned short port);

    unsigned short port() const { return m_port; }
    void run();
    void stop();

  private:
    Listener(net::io_context& ioc, std::shared_ptr<ssl::context> tls, Hub& hub);
    void do_accept();

    net::io_context& m_ioc;
    std::shared_ptr<ssl::context> m_tls;
    Hub& m_hub;
    net::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
};

} // namespace lumvo::backend

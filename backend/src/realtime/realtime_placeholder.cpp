// Stands in until the realtime service is built: nothing is served under /realtime/v1.
#include "realtime/realtime.hpp"

namespace lumvo::backend::realtime {

class Service {};

std::shared_ptr<Service> start(Hub&, net::io_context&) {
    return nullptr;
}

bool available() {
    return false;
}

void accept_websocket(Hub&, TlsStream stream, Request) {
    beast::error_code ec;
    beast::get_lowest_layer(stream).socket().close(ec);
}

StringResponse handle_http(Hub&, const Request& request) {
    StringResponse response{http::status::not_found, request.version()};
    response.set(http::field::content_type, "application/json");
    response.body() = R"({"error":"not_found","message":"No realtime service here."})";
    response.prepare_payload();
    return response;
}

} // namespace lumvo::backend::realtime

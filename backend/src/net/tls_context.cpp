/*
 * Builds the server-side TLS context from a certificate chain file and a PEM key file, and reports
 * whichever file fails first as an error instead of throwing.
 */
#include "net/tls_context.hpp"

namespace lumvo::backend {

lumvo::Result<std::shared_ptr<ssl::context>> make_tls_context(const std::string& cert_file,
                                                              const std::string& key_file) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    // tls_server alone would negotiate older protocol versions too, so they are switched off one
    // by one.
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    context->use_certificate_chain_file(cert_file, ec);
    if (ec)
        return lumvo::make_error("cannot read certificate " + cert_file + ": " + ec.message() +
                                 " (run scripts/dev-certs.sh)");
    // Loaded after the certificate, so OpenSSL can also refuse a key that does not match it.
    context->use_private_key_file(key_file, ssl::context::pem, ec);
    if (ec)
        return lumvo::make_error("cannot read key " + key_file + ": " + ec.message());
    return context;
}

} // namespace lumvo::backend

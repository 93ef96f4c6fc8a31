#pragma once

#include "net/http_types.hpp"

#include <lumvo_server/result.hpp>
#include <memory>

namespace lumvo::backend {

// A server TLS context (TLS 1.2 and later) with the given certificate chain and key.
lumvo::Result<std::shared_ptr<ssl::context>> make_tls_context(const std::string& cert_file,
                                                              const std::string& key_file);

} // namespace lumvo::backend

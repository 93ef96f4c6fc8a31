#pragma once

#include "util/crypto.hpp"

#include <lumvo_server/result.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace lumvo::phone {

using Bytes = std::vector<unsigned char>;

// Standard alphabet with "=" padding, no line breaks.
inline std::string base64_encode(const Bytes& bytes) {
    return backend::crypto::base64_encode(bytes.data(), bytes.size());
}

// The forgiving decode every device of the account uses: white space is ignored, padding is
// optional, the URL-safe "-" and "_" are refused.
lumvo::Result<Bytes> base64_decode(std::string_view text);

} // namespace lumvo::phone

#pragma once

#include "framework/result.hpp"

#include <cstring>
#include <string>

namespace framework {

// The C library's description of an error number followed by " (os error N)": the
// failure text that every file and process operation hands to the page.
inline Error os_error(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be `buffer`.
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    return Error{std::string(description) + " (os error " + std::to_string(error_number) + ")"};
}

} // namespace framework

#pragma once

#include "framework/result.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace framework {

// The C library's description of an error number followed by " (os error N)": the
// failure text that every file and process operation hands to the page.
inline Error os_error(int error_number) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be `buffer`.
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    return Error{std::string(description) + " (os error " + std::to_string(error_number) + ")"};
}

// "<what> <path>: <system text> (os error N)", for failures whose page needs to know which
// step and which file failed.
inline Error os_error(std::string_view what, const std::filesystem::path& path, int code) {
    return make_error(std::string(what) + " " + path.string() + ": " + os_error(code).message);
}

inline Error os_error(std::string_view what, const std::filesystem::path& path,
                      const std::error_code& code) {
    return os_error(what, path, code.value());
}

} // namespace framework

#pragma once

#include "framework/result.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace framework::plugins {

// "<what> <path>: <system text> (os error N)": the form every file failure reaches a page in.
inline Error os_error(std::string_view what, const std::filesystem::path& path, int code) {
    return make_error(std::string(what) + " " + path.string() + ": " +
                      std::generic_category().message(code) + " (os error " + std::to_string(code) +
                      ")");
}

inline Error os_error(std::string_view what, const std::filesystem::path& path,
                      const std::error_code& code) {
    return os_error(what, path, code.value());
}

// Owns one file descriptor and closes it on every path out.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports the close's own failure (a write may surface only here).
    int close() {
        int rc = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return rc;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd = -1;
};

} // namespace framework::plugins

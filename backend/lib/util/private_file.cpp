/*
 * Builds the new content beside the target and swaps it in as the last step, so a failure before
 * that leaves the file at `path` as it was.
 */
#include "util/private_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <lumvo_server/unique_fd.hpp>
#include <unistd.h>

namespace lumvo::backend {

lumvo::Result<void> write_private_file(const std::string& path, std::string_view text) {
    const std::string temporary = path + ".tmp";
    lumvo::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid())
        return lumvo::make_error("cannot write " + path + ": " + std::strerror(errno));
    // A short write counts as a failure too, and then && skips the fsync.
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return lumvo::make_error("cannot write " + path);
    }
    return lumvo::ok();
}

} // namespace lumvo::backend

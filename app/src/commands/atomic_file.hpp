#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <string>

namespace lumvo {

// Creates or replaces `path` with exactly `bytes`. The bytes go to a new file in the
// same folder, reach the disk, and only then take the place of `path`: a crash leaves
// either the old file or the new one, never half of it. The file gets mode 0666 less
// the process's umask. Failures are the system's text: "<description> (os error N)".
framework::Result<void> write_file_atomically(const std::string& path,
                                              const framework::Bytes& bytes);

} // namespace lumvo

#pragma once

#include "framework/invocation.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace framework {

// A zero-filled buffer of `size` bytes meant for whole-file contents. Fresh memory is the
// dearest part of a large buffer: the kernel faults it in one 4 KiB page at a time, about
// 40 ms for 50 MB on a desktop against 7 ms to copy the bytes themselves. Asking for
// transparent huge pages before the first touch cuts the faults 512-fold. It is only a
// hint: where huge pages are off, the buffer is the same, only slower to fill.
inline Bytes make_large_buffer(std::size_t size) {
    constexpr std::size_t huge_page = 2 * 1024 * 1024;
    Bytes bytes;
    bytes.reserve(size);
    if (size >= huge_page) {
        auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
        auto begin = (start + page - 1) & ~(page - 1);
        auto end = (start + size) & ~(page - 1);
        if (end > begin) {
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
    }
    bytes.resize(size);
    return bytes;
}

} // namespace framework

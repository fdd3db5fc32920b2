/*
 * Asks the kernel through madvise to back big buffers with huge pages, advising only the 2
 * MiB-aligned span lying wholly inside the buffer and ignoring the result.
 */
#include "crypto/memory_hint.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tolvenar::crypto {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t worth_it = std::size_t{4} << 20;
}  // namespace

void advise_large_buffer(void* data, std::size_t size) {
    if (data == nullptr || size < worth_it) {
        return;
    }
    // Only whole huge pages inside the buffer can be advised.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down: a 5 MiB buffer at 3 MiB advises 4 to 8 MiB.
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (start + size) & ~(huge_page - 1);
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

}  // namespace tolvenar::crypto

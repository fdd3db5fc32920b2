/*
 * Supplies random bytes from getrandom unless a ScopedRandomSource is live on the calling thread.
 * Instances form a per-thread stack: each constructor pushes itself, and its destructor restores
 * the one it shadowed, so they must be destroyed in reverse order of creation.
 */
#include "crypto/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tolvenar::crypto {

namespace {
thread_local ScopedRandomSource* active_source = nullptr;

Status fill_from_kernel(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // With flags 0 the call waits until the kernel pool is ready. A short read resumes where
        // it stopped, and EINTR simply retries.
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            return make_error("Random source failed: " + std::string(std::strerror(error)) +
                              " (os error " + std::to_string(error) + ")");
        }
        filled += static_cast<std::size_t>(got);
    }
    return Done{};
}
}  // namespace

ScopedRandomSource::ScopedRandomSource(Source source)
    : source_(std::move(source)), previous_(active_source) {
    active_source = this;
}

ScopedRandomSource::~ScopedRandomSource() {
    active_source = previous_;
}

Status fill_random(std::span<std::uint8_t> out) {
    if (active_source != nullptr) {
        return active_source->source_(out);
    }
    return fill_from_kernel(out);
}

}  // namespace tolvenar::crypto

// bench-space-parts SIZE DIRECTORY [RUNS]: the pieces an unlock and a save of
// a space of SIZE bytes are made of, each timed alone: one key derivation with
// the format's parameters, AES-256-GCM opening and sealing of SIZE bytes, and
// writing the vault file of those SIZE sealed bytes through the save's own
// path (over the file this process last wrote, checked as a save checks it)
// and reading it back whole the way a load does. Prints one JSON object of
// medians in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/aes_gcm.hpp"
#include "crypto/key_derivation.hpp"
#include "vault/containers.hpp"
#include "vault/file_io.hpp"

namespace {

template <typename Step>
double median_ms(int runs, Step step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-space-parts SIZE DIRECTORY [RUNS]\n");
        return 3;
    }
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    const std::string path = std::string(argv[2]) + "/space-parts.bin";
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    const std::vector<std::uint8_t> salt(32, 0x5A);
    const std::vector<std::uint8_t> key(32, 0x11);
    const std::vector<std::uint8_t> nonce(12, 0x22);
    std::vector<std::uint8_t> plain(size, 'n');
    std::vector<std::uint8_t> sealed(size);
    std::vector<std::uint8_t> tag(16);
    bool failed = false;

    const double derive = median_ms(runs, [&] {
        failed |= !tolvenar::crypto::derive_key("correct horse battery staple", salt).ok();
    });
    const double seal = median_ms(runs, [&] {
        failed |= !tolvenar::crypto::aes_gcm_seal(key, nonce, plain, sealed.data(), tag);
    });
    const double open = median_ms(runs, [&] {
        failed |= tolvenar::crypto::aes_gcm_open(key, nonce, sealed, tag, plain.data()) !=
                  tolvenar::crypto::GcmOpening::opened;
    });
    const std::span<const std::uint8_t> prefix(
        reinterpret_cast<const std::uint8_t*>(tolvenar::vault::version_prefix.data()),
        tolvenar::vault::version_prefix.size());
    // Each save writes over the file the one before it left, as the saves of
    // an open space do; the first save, untimed, creates it.
    tolvenar::vault::WriteGuard guard;
    auto save = [&] {
        const tolvenar::Result<tolvenar::vault::WriteOutcome> written =
            tolvenar::vault::write_file_guarded(path, {prefix, sealed}, guard);
        failed |= !written || written.value().kind != tolvenar::vault::WriteOutcome::Kind::written;
        if (written) {
            guard.expected = written.value().stamp;
        }
    };
    save();
    const double write = median_ms(runs, save);
    const double read =
        median_ms(runs, [&] { failed |= !tolvenar::vault::read_whole_file(path).ok(); });
    std::remove(path.c_str());
    if (failed) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    std::printf(
        "{\"size\":%zu,\"runs\":%d,\"derive_ms\":%.3f,\"seal_ms\":%.3f,\"open_ms\":%.3f,\"write_"
        "ms\":%.3f,\"read_ms\":%.3f}\n",
        size, runs, derive, seal, open, write, read);
    return 0;
}

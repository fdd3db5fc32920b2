// Sealing and opening beside their two ingredients, measured in one run so
// the envelope's overhead reads as a ratio: one bare Argon2id derivation with
// the format's parameters, and bare AES-256-GCM over the same sizes.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/envelope.hpp"
#include "crypto/memory_hint.hpp"

namespace {

using tolvenar::crypto::decrypt_v1;
using tolvenar::crypto::encrypt_v1;

// Registers sizes 0, 1024, 1048576 and 67108864 bytes, timed in milliseconds, for each benchmark
// that Applies it.
void size_arguments(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : {0, 1 << 10, 1 << 20, 64 << 20}) {
        benchmark->Arg(size);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

std::string plaintext_of(std::int64_t size) {
    return std::string(static_cast<std::size_t>(size), 'n');
}

// Takes no size argument, because the derivation's cost does not depend on content length. The
// salt is fixed and the key is 32 bytes.
void BM_BareArgon2id(benchmark::State& state) {
    const std::string password = "correct horse battery staple";
    const std::vector<std::uint8_t> salt(32, 0x5A);
    std::uint8_t key[32];
    for (auto _ : state) {
        // In argon2id_hash_raw the arguments are time cost 1, memory cost 16384 KiB (16 MiB) and
        // parallelism 1.
        const int code = argon2id_hash_raw(1, 16384, 1, password.data(), password.size(),
                                           salt.data(), salt.size(), key, sizeof key);
        benchmark::DoNotOptimize(code);
        // DoNotOptimize on the status code and ClobberMemory keep the call and its writes to key
        // from being dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareArgon2id)->Unit(benchmark::kMillisecond);

void BM_BareAesGcm(benchmark::State& state) {
    // Holds range(0) plaintext bytes plus 16 spare bytes at the end for the tag. Encryption runs
    // in place over the same buffer.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)) + 16, 'n');
    const std::vector<std::uint8_t> key(32, 0x11);
    const std::vector<std::uint8_t> nonce(12, 0x22);
    for (auto _ : state) {
        // A new context is made each iteration, so context setup and cleanup are timed as part of
        // one seal.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
        EVP_EncryptUpdate(context, buffer.data(), &length, buffer.data(),
                          static_cast<int>(state.range(0)));
        // For GCM, the final call writes no further ciphertext. It completes the tag computation
        // before the tag is read.
        EVP_EncryptFinal_ex(context, buffer.data() + length, &length);
        // The tag goes into the 16 spare bytes at offset range(0).
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, buffer.data() + state.range(0));
        EVP_CIPHER_CTX_free(context);
        benchmark::ClobberMemory();
    }
    // At size 0 the bytes processed are 0, so only time per iteration is meaningful there.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareAesGcm)->Apply(size_arguments);

void BM_EncryptV1(benchmark::State& state) {
    const std::string plaintext = plaintext_of(state.range(0));
    for (auto _ : state) {
        auto envelope = encrypt_v1(plaintext, "correct horse battery staple");
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptV1)->Apply(size_arguments);

void BM_DecryptV1(benchmark::State& state) {
    // Sealed once, outside the timed loop. value() expects this encryption to have succeeded.
    const auto envelope = encrypt_v1(plaintext_of(state.range(0)), "correct horse battery staple");
    for (auto _ : state) {
        auto plaintext = decrypt_v1(envelope.value(), "correct horse battery staple");
        benchmark::DoNotOptimize(plaintext);
        if (!plaintext) {
            state.SkipWithError("decrypt_v1 failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptV1)->Apply(size_arguments);

// One plain copy of the same sizes: the "one copy" the 64 MiB budget allows.
void BM_PlainCopy(benchmark::State& state) {
    const std::string source = plaintext_of(state.range(0));
    for (auto _ : state) {
        // Copy-constructing a new string each iteration times both the allocation and the copy.
        std::string copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainCopy)->Apply(size_arguments);

// The same copy into a buffer given the engine's large-buffer hint, as the
// envelope's own buffers are.
void BM_PlainCopyAdvised(benchmark::State& state) {
    const std::string source = plaintext_of(state.range(0));
    for (auto _ : state) {
        std::string copy;
        // The capacity is reserved first so the hint covers the storage that will be written.
        // assign then fills that storage without growing it.
        copy.reserve(source.size());
        tolvenar::crypto::advise_large_buffer(copy.data(), copy.capacity());
        copy.assign(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainCopyAdvised)->Apply(size_arguments);

}  // namespace

BENCHMARK_MAIN();

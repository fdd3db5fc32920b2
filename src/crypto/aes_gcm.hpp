// AES-256-GCM with a 12-byte nonce, a 16-byte tag and no associated data.
#pragma once

#include <cstdint>
#include <span>

namespace tolvenar::crypto {

// Encrypts `input` into `output` (same length; they may be the same memory)
// and writes the tag. False only if the cipher library refuses.
bool aes_gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                  std::span<const std::uint8_t> input, std::uint8_t* output,
                  std::span<std::uint8_t> tag);

enum class GcmOpening {
    opened,
    rejected,  // the tag does not match
    failed,    // the cipher could not be set up or run (out of memory)
};

// Decrypts `input` into `output` and checks the tag in constant time. Unless
// opened, the output holds unauthenticated bytes: the caller must wipe it.
GcmOpening aes_gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> input, std::span<const std::uint8_t> tag,
                        std::uint8_t* output);

}  // namespace tolvenar::crypto

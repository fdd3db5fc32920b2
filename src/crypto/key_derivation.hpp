// Argon2id with the format's fixed parameters: 16 MiB, one pass, one lane,
// version 0x13, a 32-byte key, no secret and no associated data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_buffer.hpp"

namespace tolvenar::crypto {

inline constexpr std::size_t key_size = 32;
inline constexpr std::uint32_t argon2_memory_kib = 16384;
inline constexpr std::uint32_t argon2_passes = 1;
inline constexpr std::uint32_t argon2_lanes = 1;

// The key for `password` (its exact bytes) and `salt`, or
// "Key derivation failed: " followed by the derivation's error text.
Result<SecretBuffer> derive_key(std::string_view password, std::span<const std::uint8_t> salt);

}  // namespace tolvenar::crypto

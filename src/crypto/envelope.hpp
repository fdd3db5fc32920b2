// Sealed envelope v1: salt (32) | nonce (12) | AES-256-GCM ciphertext | tag (16).
// The key comes from the password and the salt through Argon2id; nothing is
// cached, so every call costs one derivation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/secret_buffer.hpp"

namespace tolvenar::crypto {

inline constexpr std::size_t salt_size = 32;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;
inline constexpr std::size_t envelope_header_size = salt_size + nonce_size;
inline constexpr std::size_t envelope_overhead = envelope_header_size + tag_size;
inline constexpr std::uint64_t max_plaintext_size = std::uint64_t{1} << 36;

inline constexpr std::string_view data_too_short_text = "Data too short";
inline constexpr std::string_view decryption_failed_text =
    "Decryption failed: Incorrect password or corrupted data";
inline constexpr std::string_view invalid_utf8_text = "Invalid UTF-8 sequence";
inline constexpr std::string_view encryption_failed_text = "Encryption failed: cipher error";
// A failed allocation anywhere on the way: never the wrong-password text.
inline constexpr std::string_view out_of_memory_text = "Out of memory";

using Bytes = std::vector<std::uint8_t>;

// Seals the plaintext's bytes under the password: an envelope of n + 60 bytes.
// The password is borrowed: it is neither copied nor wiped here.
Result<Bytes> encrypt_v1(std::string_view plaintext, std::string_view password);

// Opens an envelope. The plaintext comes back in a wiping buffer of exactly
// its length; no byte of it is released unless the tag matched and it is
// valid UTF-8.
Result<SecretBuffer> decrypt_v1(std::span<const std::uint8_t> envelope, std::string_view password);

}  // namespace tolvenar::crypto

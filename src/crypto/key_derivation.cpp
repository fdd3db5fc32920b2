#include "crypto/key_derivation.hpp"

#include "crypto/envelope.hpp"

#include <argon2.h>

#include <cstdint>
#include <string>

namespace tolvenar::crypto {

namespace {
std::string derivation_error_text(int code) {
    // The derivation's own wording for the one refusal these parameters allow.
    if (code == ARGON2_PWD_TOO_LONG) {
        return "password is too long";
    }
    return argon2_error_message(code);
}
}  // namespace

Result<SecretBuffer> derive_key(std::string_view password, std::span<const std::uint8_t> salt) {
    // libargon2 takes a 32-bit length; refuse before any narrowing can happen.
    if (password.size() > UINT32_MAX) {
        return make_error("Key derivation failed: " + derivation_error_text(ARGON2_PWD_TOO_LONG));
    }
    SecretBuffer key(key_size);
    const int code =
        argon2id_hash_raw(argon2_passes, argon2_memory_kib, argon2_lanes, password.data(),
                          password.size(), salt.data(), salt.size(), key.data(), key.size());
    if (code == ARGON2_MEMORY_ALLOCATION_ERROR) {
        return make_error(std::string(out_of_memory_text));
    }
    if (code != ARGON2_OK) {
        return make_error("Key derivation failed: " + derivation_error_text(code));
    }
    return key;
}

}  // namespace tolvenar::crypto

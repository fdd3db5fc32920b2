#include "crypto/envelope.hpp"

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "crypto/aes_gcm.hpp"
#include "crypto/key_derivation.hpp"
#include "crypto/memory_hint.hpp"
#include "crypto/random.hpp"
#include "crypto/utf8.hpp"

namespace tolvenar::crypto {

namespace {
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

Result<Bytes> encrypt_v1(std::string_view plaintext, std::string_view password) {
    std::array<std::uint8_t, salt_size> salt;
    if (Status drawn = fill_random(salt); !drawn) {
        return make_error(drawn.error());
    }
    // The salt is drawn before the derivation, the nonce after it.
    Result<SecretBuffer> key = derive_key(password, salt);
    if (!key) {
        return make_error(key.error());
    }
    std::array<std::uint8_t, nonce_size> nonce;
    if (Status drawn = fill_random(nonce); !drawn) {
        return make_error(drawn.error());
    }
    if (plaintext.size() > max_plaintext_size) {
        return make_error(std::string(encryption_failed_text));
    }

    // Encrypting straight from the caller's text into the envelope leaves no
    // intermediate copy of the plaintext to wipe.
    Bytes envelope;
    try {
        envelope.reserve(plaintext.size() + envelope_overhead);
        advise_large_buffer(envelope.data(), envelope.capacity());
        envelope.resize(plaintext.size() + envelope_overhead);
    } catch (const std::bad_alloc&) {
        return make_error(std::string(out_of_memory_text));
    }
    std::memcpy(envelope.data(), salt.data(), salt.size());
    std::memcpy(envelope.data() + salt_size, nonce.data(), nonce.size());
    std::uint8_t* const ciphertext = envelope.data() + envelope_header_size;
    if (!aes_gcm_seal(key.value().bytes(), nonce, as_bytes(plaintext), ciphertext,
                      {ciphertext + plaintext.size(), tag_size})) {
        // The lengths are within the cipher's limits, so only setting it up
        // can have failed.
        return make_error(std::string(out_of_memory_text));
    }
    return envelope;
}

Result<SecretBuffer> decrypt_v1(std::span<const std::uint8_t> envelope, std::string_view password) {
    if (envelope.size() < envelope_header_size) {
        return make_error(std::string(data_too_short_text));
    }
    Result<SecretBuffer> key = derive_key(password, envelope.first(salt_size));
    if (!key) {
        return make_error(key.error());
    }
    const auto nonce = envelope.subspan(salt_size, nonce_size);
    const auto rest = envelope.subspan(envelope_header_size);
    if (rest.size() < tag_size || rest.size() - tag_size > max_plaintext_size + tag_size) {
        return make_error(std::string(decryption_failed_text));
    }
    const auto ciphertext = rest.first(rest.size() - tag_size);
    const auto tag = rest.last(tag_size);

    SecretBuffer plaintext;
    try {
        plaintext = SecretBuffer(ciphertext.size());
    } catch (const std::bad_alloc&) {
        return make_error(std::string(out_of_memory_text));
    }
    // Decrypted bytes only ever sit in the wiping buffer; on a tag mismatch
    // it is wiped when it goes out of scope and nothing is answered.
    switch (aes_gcm_open(key.value().bytes(), nonce, ciphertext, tag, plaintext.data())) {
        case GcmOpening::opened:
            break;
        case GcmOpening::rejected:
            return make_error(std::string(decryption_failed_text));
        case GcmOpening::failed:
            return make_error(std::string(out_of_memory_text));
    }
    if (!is_valid_utf8(plaintext.bytes())) {
        return make_error(std::string(invalid_utf8_text));
    }
    return plaintext;
}

}  // namespace tolvenar::crypto

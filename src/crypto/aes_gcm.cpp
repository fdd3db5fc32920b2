/*
 * Wraps the OpenSSL EVP interface for AES-256-GCM sealing and opening. Each call creates a fresh
 * context owned by a unique_ptr, so every return path frees it. The context is set up in a
 * required order: cipher, then nonce length, then key and nonce. Data passes through run_in_pieces
 * because EVP takes int lengths. On sealing, the tag is read after the final step; on opening, it
 * is installed before decryption and checked by the final step.
 */
#include "crypto/aes_gcm.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace tolvenar::crypto {

namespace {
struct ContextFree {
    // EVP_CIPHER_CTX_free cleanses the key schedule it holds.
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// EVP takes int lengths; larger inputs go through in pieces.
constexpr std::size_t piece_size = std::size_t{1} << 30;

// Output advances with input, since each GCM update writes as many bytes as it reads; any other
// count counts as failure. For example, 2^31 + 5 bytes go through as 2^30, 2^30 and 5, and empty
// input returns true at once.
template <class Update>
bool run_in_pieces(std::span<const std::uint8_t> input, std::uint8_t* output, Update update) {
    std::size_t done = 0;
    while (done < input.size()) {
        const std::size_t length = std::min(piece_size, input.size() - done);
        int written = 0;
        if (update(output + done, &written, input.data() + done, static_cast<int>(length)) != 1 ||
            static_cast<std::size_t>(written) != length) {
            return false;
        }
        done += length;
    }
    return true;
}
}  // namespace

bool aes_gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                  std::span<const std::uint8_t> input, std::uint8_t* output,
                  std::span<std::uint8_t> tag) {
    Context context(EVP_CIPHER_CTX_new());
    // The nonce length is set between the two init calls because it must be known before the nonce
    // is supplied.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                            nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) {
        return false;
    }
    const bool encrypted = run_in_pieces(
        input, output, [&](std::uint8_t* out, int* written, const std::uint8_t* in, int length) {
            return EVP_EncryptUpdate(context.get(), out, written, in, length);
        });
    int final_length = 0;
    // GCM has no padding, so the final step must write 0 bytes. The tag becomes available only
    // after that step.
    return encrypted && EVP_EncryptFinal_ex(context.get(), output, &final_length) == 1 &&
           final_length == 0 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                               tag.data()) == 1;
}

GcmOpening aes_gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> input, std::span<const std::uint8_t> tag,
                        std::uint8_t* output) {
    Context context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                            nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                            const_cast<std::uint8_t*>(tag.data())) != 1) {
        return GcmOpening::failed;
    }
    const bool decrypted = run_in_pieces(
        input, output, [&](std::uint8_t* out, int* written, const std::uint8_t* in, int length) {
            return EVP_DecryptUpdate(context.get(), out, written, in, length);
        });
    if (!decrypted) {
        return GcmOpening::failed;
    }
    // The final step compares the computed tag with the stored one in constant time.
    std::uint8_t scratch[16];
    int final_length = 0;
    // The final step gets the scratch buffer when output is null; GCM writes no bytes into either.
    const bool authentic = EVP_DecryptFinal_ex(context.get(), output != nullptr ? output : scratch,
                                               &final_length) == 1 &&
                           final_length == 0;
    // Telling a tag mismatch apart from a setup or run failure lets callers answer each one
    // differently.
    return authentic ? GcmOpening::opened : GcmOpening::rejected;
}

}  // namespace tolvenar::crypto

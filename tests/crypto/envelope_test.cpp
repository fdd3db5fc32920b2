/*
 * Tests encrypt_v1, decrypt_v1 and derive_key against the shared known-answer vectors, then for
 * draw order, envelope sizes, tampering, exact password bytes and error texts. While a FixedRandom
 * is alive it supplies the salt and nonce, so sealing becomes repeatable and byte-comparable. As
 * the tests lay it out, an envelope is a 32-byte salt, a 12-byte nonce, the ciphertext, then a
 * 16-byte tag.
 */
#include "crypto/envelope.hpp"

#include <gtest/gtest.h>

#include "crypto/key_derivation.hpp"
#include "test_support.hpp"

namespace tolvenar::crypto {
namespace {

using testing::bytes_of;
using testing::FixedRandom;

const std::vector<testing::Vector>& vectors() {
    return testing::known_vectors();
}

// The returned span views the vector's own bytes, which live in the static table from
// known_vectors, so it stays valid for the whole test program.
std::span<const std::uint8_t> envelope_of(const testing::Vector& vector) {
    return std::span<const std::uint8_t>(vector.vault_file).subspan(3);  // after "v1:"
}

// Success and failure fold into one string so each check is a single EXPECT_EQ; failures come back
// as "error: " plus the error text.
std::string opened(std::span<const std::uint8_t> envelope, std::string_view password) {
    Result<SecretBuffer> result = decrypt_v1(envelope, password);
    return result ? std::string(result.value().text()) : "error: " + result.error();
}

TEST(EnvelopeVectors, EveryCaseOpens) {
    ASSERT_FALSE(vectors().empty());
    for (const auto& vector : vectors()) {
        EXPECT_EQ(opened(envelope_of(vector), vector.password), vector.plaintext) << vector.name;
    }
}

TEST(EnvelopeVectors, SealingWithTheSameSaltAndNonceGivesTheSameBytes) {
    for (const auto& vector : vectors()) {
        // The FixedRandom must stay alive across encrypt_v1, since it supplies the salt and then
        // the nonce.
        FixedRandom random({vector.salt, vector.nonce});
        Result<Bytes> sealed = encrypt_v1(vector.plaintext, vector.password);
        ASSERT_TRUE(sealed) << vector.name << ": " << sealed.error();
        const auto expected = envelope_of(vector);
        EXPECT_EQ(sealed.value(), Bytes(expected.begin(), expected.end())) << vector.name;
    }
}

// sizes() records each request, so {32, 12} proves the salt is asked for first and the nonce
// second.
TEST(Envelope, SaltIsDrawnBeforeTheDerivationAndTheNonceAfter) {
    FixedRandom random({std::vector<std::uint8_t>(32, 1), std::vector<std::uint8_t>(12, 2)});
    ASSERT_TRUE(encrypt_v1("text", "password"));
    EXPECT_EQ(random.sizes(), (std::vector<std::size_t>{32, 12}));
}

// 60 bytes is 32 salt plus 12 nonce plus 16 tag, with no ciphertext bytes.
TEST(Envelope, EmptyPlaintextGivesSixtyBytesThatOpenToTheEmptyText) {
    Result<Bytes> sealed = encrypt_v1("", "pw");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed.value().size(), 60u);
    EXPECT_EQ(opened(sealed.value(), "pw"), "");
}

// 69 is 60 plus the 9 bytes of "same text". With no FixedRandom, fresh salt and nonce make the two
// envelopes differ; an empty password is accepted.
TEST(Envelope, SealingTwiceGivesDifferentEnvelopesThatBothOpen) {
    Result<Bytes> first = encrypt_v1("same text", "");
    Result<Bytes> second = encrypt_v1("same text", "");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.value().size(), 69u);
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(opened(first.value(), ""), "same text");
    EXPECT_EQ(opened(second.value(), ""), "same text");
}

TEST(Envelope, ShortEnvelopes) {
    const Bytes zeros(59, 0);
    // Below 44 bytes there is no full salt and nonce, and the error is "Data too short".
    for (std::size_t length : {0, 1, 43}) {
        EXPECT_EQ(opened(std::span(zeros).first(length), "pw"), "error: Data too short") << length;
    }
    // 44 to 59 bytes: a derivation, then no room for a tag.
    for (std::size_t length : {44, 50, 59}) {
        EXPECT_EQ(opened(std::span(zeros).first(length), "pw"),
                  "error: " + std::string(decryption_failed_text))
            << length;
    }
}

TEST(Envelope, AnyChangedBitOrWrongPasswordIsTheSameFailure) {
    // at(2) needs at least three vectors and throws otherwise.
    const auto& vector = vectors().at(2);
    const auto original = envelope_of(vector);
    const std::string failure = "error: " + std::string(decryption_failed_text);
    // salt, nonce, ciphertext, tag (first and last byte)
    for (std::size_t offset : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{43},
                               std::size_t{44}, original.size() - 16, original.size() - 1}) {
        Bytes altered(original.begin(), original.end());
        // Flips only the lowest bit of one byte per round, on a fresh copy.
        altered[offset] ^= 0x01;
        EXPECT_EQ(opened(altered, vector.password), failure) << "offset " << offset;
    }
    EXPECT_EQ(opened(original, "wrong"), failure);
}

// No normalisation is applied: two encodings of the same visible word, or a trailing space, count
// as different passwords.
TEST(Envelope, PasswordBytesAreTakenExactly) {
    Result<Bytes> sealed = encrypt_v1("x", "caf\xC3\xA9");  // NFC
    ASSERT_TRUE(sealed);
    const std::string failure = "error: " + std::string(decryption_failed_text);
    EXPECT_EQ(opened(sealed.value(), "cafe\xCC\x81"), failure);  // NFD
    EXPECT_EQ(opened(sealed.value(), "caf\xC3\xA9 "), failure);
    EXPECT_EQ(opened(sealed.value(), "caf\xC3\xA9"), "x");
}

// encrypt_v1 seals bytes that are not UTF-8, and decrypt_v1 refuses them after the tag checks out.
TEST(Envelope, AuthenticPlaintextThatIsNotUtf8IsRefused) {
    Result<Bytes> sealed = encrypt_v1("ok \xFF\xFE", "pw");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(opened(sealed.value(), "pw"), "error: Invalid UTF-8 sequence");
}

TEST(Envelope, FailedRandomSourceProducesNoEnvelope) {
    // Only the salt is supplied, so the nonce draw fails and its error comes back unchanged.
    FixedRandom salt_only({std::vector<std::uint8_t>(32, 7)});
    Result<Bytes> sealed = encrypt_v1("text", "pw");
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), "test random source exhausted");
}

TEST(Envelope, PasswordOverFourGibibytesIsRefusedByTheDerivation) {
    // 1 << 32 is 4294967296 bytes; the mapping is never touched, so no memory backs it.
    testing::HugeMapping password(std::size_t{1} << 32);  // 2^32 bytes, one too many
    if (!password.available()) {
        GTEST_SKIP() << "no address space for the mapping";
    }
    FixedRandom random({std::vector<std::uint8_t>(32, 1), std::vector<std::uint8_t>(12, 2)});
    Result<Bytes> sealed = encrypt_v1("text", password.text());
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), "Key derivation failed: password is too long");
    // Only the salt was drawn: the failed derivation stops sealing before the nonce.
    EXPECT_EQ(random.sizes(),
              (std::vector<std::size_t>{32}));  // no nonce after a failed derivation

    // A 60-byte envelope passes the length check, so opening reaches the derivation and gets the
    // same error.
    const Bytes envelope(60, 0);
    EXPECT_EQ(opened(envelope, password.text()),
              "error: Key derivation failed: password is too long");
}

TEST(Envelope, PlaintextOverTheCipherLimitIsRefused) {
    // 2^36 + 1 bytes; this fails with encryption_failed_text, not with a derivation error.
    testing::HugeMapping plaintext((std::size_t{1} << 36) + 1);
    if (!plaintext.available()) {
        GTEST_SKIP() << "no address space for the mapping";
    }
    Result<Bytes> sealed = encrypt_v1(plaintext.text(), "pw");
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error(), encryption_failed_text);
}

TEST(KeyDerivation, MatchesAnIndependentArgon2id) {
    // Checked against another Argon2id implementation with the same parameters.
    Result<SecretBuffer> key = derive_key("password", bytes_of("0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(key);
    const auto bytes = key.value().bytes();
    // The key is 32 bytes; only its first and last four bytes are compared.
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<std::uint8_t>{0xbe, 0x37, 0xf2, 0xa2}));
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.end() - 4, bytes.end())),
              (std::vector<std::uint8_t>{0x98, 0x46, 0xce, 0xf3}));
}

}  // namespace
}  // namespace tolvenar::crypto

/*
 * Checks the Base64 codec against fixed tables. Encoding appends standard padded Base64 to an
 * existing string. Decoding either round-trips or fails with an exact message that names the bad
 * byte's value and its offset in the input.
 */
#include "vault/base64.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tolvenar::vault {
namespace {

// Folds both outcomes into one string, the decoded text or "error: " plus the message, so a single
// EXPECT_EQ checks success and failure alike.
std::string decoded(std::string_view text) {
    Result<std::vector<std::uint8_t>> result = base64_decode(text);
    return result ? testing::text_of(result.value()) : "error: " + result.error();
}

TEST(Base64, EncodesWithPadding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE", "//4="},
    };
    for (const auto& [plain, encoded] : cases) {
        // Starting from a non-empty buffer proves that encoding appends after "v1:" rather than
        // replacing what is already there.
        std::string out = "v1:";
        base64_encode_append(testing::bytes_of(plain), out);
        EXPECT_EQ(out, "v1:" + std::string(encoded));
        EXPECT_EQ(decoded(encoded), plain);
    }
}

TEST(Base64, StrictDecoderTexts) {
    // A length of 1 mod 4 is a length error, while 2 or 3 symbols past a full group without
    // padding is a padding error. A '=' that cannot begin valid padding is reported as an invalid
    // symbol at its own offset, even when the length is also wrong, as with "QUJD=" or "QQ===".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"QQ", "Invalid padding"},
        {"QUI", "Invalid padding"},
        {"QQ=", "Invalid padding"},
        {"Q", "Invalid input length: 1"},
        {"QUJDQ", "Invalid input length: 5"},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"QUJ=", "Invalid last symbol 74, offset 2."},
        {"QUJD\n", "Invalid symbol 10, offset 4."},
        {"QU\nJD", "Invalid symbol 10, offset 2."},
        {"QU JD===", "Invalid symbol 32, offset 2."},
        {"QU-D", "Invalid symbol 45, offset 2."},
        {"QU_D", "Invalid symbol 95, offset 2."},
        {"\xC3\xA9QQ", "Invalid symbol 195, offset 0."},
        {"=QUJ", "Invalid symbol 61, offset 0."},
        {"Q=UJ", "Invalid symbol 61, offset 1."},
        {"QU=J", "Invalid symbol 61, offset 2."},
        {"QQ==QUJD", "Invalid symbol 61, offset 2."},
        {"QQ===", "Invalid symbol 61, offset 2."},
        {"QUJD====", "Invalid symbol 61, offset 4."},
        {"QUJD=", "Invalid symbol 61, offset 4."},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(decoded(text), "error: " + std::string(error)) << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace tolvenar::vault

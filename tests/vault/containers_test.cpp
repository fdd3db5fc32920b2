/*
 * Tests how vault containers are told apart and opened. A leading version label decides whether
 * bytes or Base64 text hold an envelope marked "v1:", an unmarked legacy envelope, or a newer
 * version that is refused before any decoding. File contents and sealed secret texts share one
 * envelope, and the text form is "v1:" followed by that envelope's Base64. The helpers fold
 * results into "error: " strings, and sealed builds real envelopes through crypto::encrypt_v1,
 * whose random input FixedRandom can pin.
 */
#include "vault/containers.hpp"

#include <gtest/gtest.h>

#include "crypto/envelope.hpp"
#include "test_support.hpp"

namespace tolvenar::vault {
namespace {

using testing::bytes_of;
using testing::text_of;

const std::vector<testing::Vector>& vectors() {
    return testing::known_vectors();
}

const std::string decryption_failed(crypto::decryption_failed_text);
const std::string newer_version(newer_version_text);

std::string opened_file(std::string_view data, std::string_view password) {
    Result<std::string> result = parse_and_decrypt_bytes(bytes_of(data), password);
    return result ? result.value() : "error: " + result.error();
}

std::string opened_text(std::string_view text, std::string_view key) {
    Result<std::string> result = parse_and_decrypt_string(text, key);
    return result ? result.value() : "error: " + result.error();
}

// Returns the raw envelope with no version prefix, as text, so tests can put any label in front of
// it.
std::string sealed(std::string_view plaintext, std::string_view password) {
    Result<crypto::Bytes> envelope = crypto::encrypt_v1(plaintext, password);
    EXPECT_TRUE(envelope);
    return text_of(envelope.value());
}

TEST(VersionPrefix, FileRule) {
    struct Case {
        std::string data;
        VersionLabel label;
        std::size_t offset;
    };
    // A 'v' followed by a ':' within the first ten bytes marks a label. Exactly "v1:" gives v1 and
    // anything else gives other, with the payload starting just past the colon. Otherwise the
    // whole input is a legacy envelope at offset 0, which includes a missing colon and an
    // uppercase 'V'.
    const Case cases[] = {
        {"v1:payload", VersionLabel::v1, 3},
        {"v1:", VersionLabel::v1, 3},
        {"", VersionLabel::legacy_v1, 0},
        {"raw envelope", VersionLabel::legacy_v1, 0},
        {"x1:abc", VersionLabel::legacy_v1, 0},
        {"v2:abc", VersionLabel::other, 3},
        {"v:abc", VersionLabel::other, 2},
        {"v10:abc", VersionLabel::other, 4},
        {"vault:abc", VersionLabel::other, 6},
        {"v\xFF:abc", VersionLabel::other, 3},
        {"v12345678:x", VersionLabel::other, 10},      // ':' at the tenth byte counts
        {"v123456789:x", VersionLabel::legacy_v1, 0},  // at the eleventh it does not
        {"v1", VersionLabel::legacy_v1, 0},
        {"V1:abc", VersionLabel::legacy_v1, 0},
    };
    for (const auto& item : cases) {
        const VersionPrefix prefix = read_file_prefix(bytes_of(item.data));
        EXPECT_EQ(prefix.label, item.label) << item.data;
        EXPECT_EQ(prefix.payload_offset, item.offset) << item.data;
    }
}

TEST(VersionPrefix, TextRuleCountsCharacters) {
    const std::string e_acute = "\xC3\xA9";
    // After 'v' and eight two-byte characters, the colon is the tenth character but byte index 17,
    // so text is measured in characters rather than bytes. One more character pushes the colon
    // past the limit.
    std::string eight = "v";
    for (int index = 0; index < 8; ++index) {
        eight += e_acute;
    }
    EXPECT_EQ(read_text_prefix(eight + ":QUJD").label,
              VersionLabel::other);  // tenth character, 18th byte
    EXPECT_EQ(read_text_prefix(eight + e_acute + ":QUJD").label, VersionLabel::legacy_v1);
    EXPECT_EQ(read_text_prefix("v" + e_acute + ":x").label, VersionLabel::other);
    EXPECT_EQ(read_text_prefix("v1:QUJD").label, VersionLabel::v1);
    EXPECT_EQ(read_text_prefix("QUJD").label, VersionLabel::legacy_v1);
    EXPECT_EQ(read_text_prefix("").label, VersionLabel::legacy_v1);
}

TEST(Containers, VectorsOpenWithAndWithoutPrefix) {
    for (const auto& vector : vectors()) {
        const std::string file = text_of(vector.vault_file);
        EXPECT_EQ(opened_file(file, vector.password), vector.plaintext) << vector.name;
        // Stripping the three-byte "v1:" leaves a legacy envelope, which must open to the same
        // plaintext.
        EXPECT_EQ(opened_file(file.substr(3), vector.password), vector.plaintext) << vector.name;
        EXPECT_EQ(opened_text(vector.sealed_secret_text, vector.password), vector.plaintext)
            << vector.name;
        EXPECT_EQ(opened_text(vector.sealed_secret_text.substr(3), vector.password),
                  vector.plaintext)
            << vector.name;
        // The file's bytes after "v1:" are the envelope, and their Base64 form must equal the
        // vector's sealed text exactly.
        const auto envelope = std::span<const std::uint8_t>(vector.vault_file).subspan(3);
        EXPECT_EQ(make_sealed_secret_text(envelope), vector.sealed_secret_text) << vector.name;
    }
}

TEST(Containers, OtherVersionLabelsAreNewerVersions) {
    const std::string envelope = sealed("text", "pw");
    // Every label other than exactly v1 gets the newer-version text, even though the envelope
    // behind it is valid.
    for (const std::string prefix : {"v2:", "v:", "v10:", "vault:", "v\xFF:"}) {
        EXPECT_EQ(opened_file(prefix + envelope, "pw"), "error: " + newer_version) << prefix;
    }
    EXPECT_EQ(opened_text("v2:" + std::string("QUJD"), "pw"), "error: " + newer_version);
    // Refused before decoding: the payload is not even Base64.
    EXPECT_EQ(opened_text("v\xC3\xA9:!!!", "pw"), "error: " + newer_version);
}

TEST(Containers, ShortAndLegacyFiles) {
    EXPECT_EQ(opened_file("v1:", "pw"), "error: Data too short");
    EXPECT_EQ(opened_file("", "pw"), "error: Data too short");
    // "x1:" and a colon at byte eleven are not labels, so those bytes stay part of a legacy
    // envelope and decryption fails instead of giving a prefix error.
    EXPECT_EQ(opened_file("x1:" + sealed("text", "pw"), "pw"), "error: " + decryption_failed);
    EXPECT_EQ(opened_file("v123456789:" + sealed("text", "pw"), "pw"),
              "error: " + decryption_failed);
}

TEST(Containers, PrefixLessFileWhoseSaltLooksLikeAPrefixCannotBeOpened) {
    auto salt_starting = [](std::string_view start) {
        std::vector<std::uint8_t> salt(32, 0x41);
        std::copy(start.begin(), start.end(), salt.begin());
        return salt;
    };
    {
        // The first fixed block, 32 bytes, begins the envelope. With "v1:" at its start the prefix
        // is taken and stripped, so the rest fails to decrypt, while "vx:" is read as a newer
        // label instead.
        testing::FixedRandom random({salt_starting("v1:"), std::vector<std::uint8_t>(12, 0)});
        EXPECT_EQ(opened_file(sealed("text", "pw"), "pw"), "error: " + decryption_failed);
    }
    {
        testing::FixedRandom random({salt_starting("vx:"), std::vector<std::uint8_t>(12, 0)});
        EXPECT_EQ(opened_file(sealed("text", "pw"), "pw"), "error: " + newer_version);
    }
}

TEST(Containers, SealedSecretTextFailures) {
    const auto& vector = vectors().at(1);  // 5-byte plaintext: a 65-byte envelope, one '='
    const std::string& text = vector.sealed_secret_text;
    ASSERT_EQ(text.back(), '=');
    // Dropping the final '=' leaves 87 symbols, which is 3 mod 4 and so a padding error.
    EXPECT_EQ(opened_text(text.substr(0, text.size() - 1), vector.password),
              "error: Invalid Base64 format: Invalid padding");
    std::string broken = text;
    broken.insert(13, "\n");  // payload offset 10
    EXPECT_EQ(opened_text(broken, vector.password),
              "error: Invalid Base64 format: Invalid symbol 10, offset 10.");
    std::string url_safe = text;
    // Index 20 of the text is payload offset 17. URL-safe symbols are rejected, not translated.
    url_safe[20] = '-';
    EXPECT_EQ(opened_text(url_safe, vector.password),
              "error: Invalid Base64 format: Invalid symbol 45, offset 17.");
    url_safe[20] = '_';
    EXPECT_EQ(opened_text(url_safe, vector.password),
              "error: Invalid Base64 format: Invalid symbol 95, offset 17.");
    // Sixteen symbols with two '=' decode to 10 bytes, which is valid Base64 but too short for an
    // envelope.
    EXPECT_EQ(opened_text("v1:AAECAwQFBgcICQ==", "pw"), "error: Data too short");
    EXPECT_EQ(opened_text(text, "another key"), "error: " + decryption_failed);
}

// Each seal draws fresh random input, so the same secret and key give two different texts that
// both open.
TEST(Containers, SealingTheSameSecretTwiceGivesDifferentTexts) {
    const std::string first = make_sealed_secret_text(bytes_of(sealed("secret", "k")));
    const std::string second = make_sealed_secret_text(bytes_of(sealed("secret", "k")));
    EXPECT_NE(first, second);
    EXPECT_EQ(opened_text(first, "k"), "secret");
    EXPECT_EQ(opened_text(second, "k"), "secret");
}

}  // namespace
}  // namespace tolvenar::vault

/*
 * Reads the version label in front of vault files and sealed-secret texts, opens both with the v1
 * envelope decryption, and builds sealed-secret texts. Both prefix readers return a label and the
 * byte offset where the payload starts. The parse functions refuse an unknown label with the
 * newer-version text, Base64-decode texts, decrypt from that offset and copy the plaintext into
 * the answer. Input without a leading 'v' or without a colon in the window is legacy and is
 * decrypted whole from offset 0.
 */
#include "vault/containers.hpp"

#include "crypto/envelope.hpp"
#include "crypto/memory_hint.hpp"
#include "vault/base64.hpp"

namespace tolvenar::vault {

namespace {
// A ':' at the tenth position still counts; one further on does not.
constexpr std::size_t prefix_window = 10;

// Only the exact label "v1" is v1; "v2" or "vx" are both other. The payload starts right after the
// colon: in "v1:..." the colon is at 2, so the payload is at 3.
VersionPrefix classify(std::string_view label, std::size_t colon_offset) {
    const VersionLabel kind = label == format_version ? VersionLabel::v1 : VersionLabel::other;
    return {kind, colon_offset + 1};
}

// Continuation bytes have the form 10xxxxxx. Skipping them counts a multi-byte character once.
bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string answer_copy(const crypto::SecretBuffer& plaintext) {
    // The answer is a fresh text of exactly the plaintext's length; the
    // buffer it came from wipes itself when it goes.
    std::string answer;
    // Reserving first lets the memory hint cover the storage that the assign then fills without
    // reallocating.
    answer.reserve(plaintext.size());
    crypto::advise_large_buffer(answer.data(), answer.capacity());
    answer.assign(plaintext.text());
    return answer;
}
}  // namespace

VersionPrefix read_file_prefix(std::span<const std::uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Only the first ten bytes are searched: a colon at index 9 is found, one at index 10 is not,
    // and the input is then legacy.
    const std::size_t colon = bytes.substr(0, prefix_window).find(':');
    if (colon == std::string_view::npos || bytes.front() != 'v') {
        return {VersionLabel::legacy_v1, 0};
    }
    // A label whose bytes are not UTF-8 is unknown: a newer version either way.
    return classify(bytes.substr(0, colon), colon);
}

VersionPrefix read_text_prefix(std::string_view text) {
    if (text.empty() || text.front() != 'v') {
        return {VersionLabel::legacy_v1, 0};
    }
    std::size_t characters = 0;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        if (is_continuation_byte(text[offset])) {
            continue;
        }
        // The limit is checked before counting, so the tenth character may still be the colon and
        // the eleventh ends the search. In "v1:abc" the colon is the third character.
        if (characters == prefix_window) {
            break;
        }
        ++characters;
        if (text[offset] == ':') {
            return classify(text.substr(0, offset), offset);
        }
    }
    return {VersionLabel::legacy_v1, 0};
}

Result<std::string> parse_and_decrypt_bytes(std::span<const std::uint8_t> data,
                                            std::string_view password) {
    const VersionPrefix prefix = read_file_prefix(data);
    if (prefix.label == VersionLabel::other) {
        return make_error(std::string(newer_version_text));
    }
    Result<crypto::SecretBuffer> plaintext =
        crypto::decrypt_v1(data.subspan(prefix.payload_offset), password);
    if (!plaintext) {
        return make_error(plaintext.error());
    }
    return answer_copy(plaintext.value());
}

Result<std::string> parse_and_decrypt_string(std::string_view text, std::string_view key) {
    const VersionPrefix prefix = read_text_prefix(text);
    if (prefix.label == VersionLabel::other) {
        return make_error(std::string(newer_version_text));
    }
    Result<std::vector<std::uint8_t>> envelope = base64_decode(text.substr(prefix.payload_offset));
    if (!envelope) {
        return make_error("Invalid Base64 format: " + envelope.error());
    }
    Result<crypto::SecretBuffer> plaintext = crypto::decrypt_v1(envelope.value(), key);
    if (!plaintext) {
        return make_error(plaintext.error());
    }
    return answer_copy(plaintext.value());
}

std::string make_sealed_secret_text(std::span<const std::uint8_t> envelope) {
    std::string text;
    // The exact final size is reserved, so neither append reallocates.
    text.reserve(version_prefix.size() + base64_encoded_size(envelope.size()));
    text.append(version_prefix);
    base64_encode_append(envelope, text);
    return text;
}

}  // namespace tolvenar::vault

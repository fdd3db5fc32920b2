// The parsing stages in front of the key derivation: the version prefix rule
// (bytes for files, characters for sealed-secret texts) and the strict Base64
// decoder, each checked against an independent reading of the rules; then
// both readers on inputs that are refused before any key would be derived.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "vault/base64.hpp"
#include "vault/containers.hpp"

namespace {

using tolvenar::vault::VersionLabel;

// The label's ':' must lie among the first ten positions. For example, "v12345678:" has its colon
// at position 9 and counts as labelled, while "v123456789:" has it at position 10 and counts as
// unlabelled legacy data.
constexpr std::size_t window = 10;
// A payload that decodes to fewer bytes than this is refused with "Data too short" before any key
// would be derived.
constexpr std::size_t smallest_envelope = 44;

// Where the label's ':' is: among the first ten bytes, or characters.
std::optional<std::size_t> colon_in_window(std::string_view input, bool count_characters) {
    std::size_t position = 0;
    // position counts bytes, or characters when count_characters is set, and stops at ten. at is
    // the byte index. In text mode "vé:" counts 'v' at 0 and é at 1 (its second byte skipped), so
    // the ':' at byte 3 is at position 2.
    for (std::size_t at = 0; at < input.size() && position < window; ++at) {
        const auto byte = static_cast<unsigned char>(input[at]);
        if (count_characters && (byte & 0xC0) == 0x80) {
            continue;  // a continuation byte belongs to the character before it
        }
        if (input[at] == ':') {
            // A byte index is returned, so the caller can cut the label and payload with substr.
            return at;
        }
        ++position;
    }
    return std::nullopt;
}

tolvenar::vault::VersionPrefix expected_prefix(std::string_view input, bool count_characters) {
    const auto colon = colon_in_window(input, count_characters);
    // Without a colon in the window, or without a leading 'v', the whole input is legacy v1
    // payload from offset 0.
    if (!colon || input.empty() || input[0] != 'v') {
        return {VersionLabel::legacy_v1, 0};
    }
    const std::string_view label = input.substr(0, *colon);
    // Only the exact label "v1" counts as v1; "v2", "vx" or "v1 " are other. The payload starts
    // after the colon, so "v1:QUJD" gives offset 3.
    return {label == "v1" ? VersionLabel::v1 : VersionLabel::other, *colon + 1};
}

// The standard Base64 alphabet mapped to 0–63. Anything else, '=' included, gives -1.
int symbol_value(char character) {
    if (character >= 'A' && character <= 'Z')
        return character - 'A';
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 26;
    if (character >= '0' && character <= '9')
        return character - '0' + 52;
    if (character == '+')
        return 62;
    if (character == '/')
        return 63;
    return -1;
}

// Canonical padded Base64 or nothing.
std::optional<std::vector<std::uint8_t>> strict_decode(std::string_view text) {
    // The empty text passes this check and the loop never runs, so it decodes to an empty vector.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    for (std::size_t group = 0; group < text.size(); group += 4) {
        // Padding is allowed only in the last group of four.
        const bool last = group + 4 == text.size();
        // Zero-filled, so padded positions add no bits to the group.
        std::array<int, 4> values{};
        std::size_t symbols = 4;
        for (std::size_t part = 0; part < 4; ++part) {
            const char character = text[group + part];
            // '=' at the third place needs '=' at the fourth. '=' at the fourth alone leaves three
            // symbols. A '=' at the first or second place, or in an earlier group, fails as an
            // unknown symbol.
            if (last && part >= 2 && character == '=') {
                if (part == 2 && text[group + 3] != '=') {
                    return std::nullopt;
                }
                symbols = part;
                break;
            }
            values[part] = symbol_value(character);
            if (values[part] < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t bits = (std::uint32_t(values[0]) << 18) |
                                   (std::uint32_t(values[1]) << 12) |
                                   (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
        // Four symbols give 3 bytes, three give 2, two give 1.
        const std::size_t bytes = symbols - 1;
        // Canonical form needs the bits that padding leaves unused to be zero. "QQ==" gives
        // 16<<18, whose low 16 bits are 0, so it decodes to 0x41. "QR==" adds 17<<12, which sets
        // bit 12, so it is refused.
        if (symbols < 4 && (bits & ((1u << (24 - 8 * bytes)) - 1)) != 0) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < bytes; ++index) {
            // The shifts are 16, 8 and 0, so bytes come out high first.
            out.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * index)));
        }
    }
    return out;
}

std::optional<std::size_t> decimal(std::string_view digits) {
    // At most 18 digits keeps the value below 10^18, so it cannot overflow 64 bits. Leading zeros
    // are accepted.
    if (digits.empty() || digits.size() > 18) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::size_t>(digit - '0');
    }
    return value;
}

// "Invalid symbol B, offset I." and "Invalid last symbol B, offset I." must
// name a byte that is really there and really wrong.
bool names_a_byte(std::string_view text, std::string_view payload, std::string_view lead,
                  bool symbol_expected) {
    if (!text.starts_with(lead) || !text.ends_with(".")) {
        return false;
    }
    const auto comma = text.find(", offset ");
    if (comma == std::string_view::npos) {
        return false;
    }
    const auto byte = decimal(text.substr(lead.size(), comma - lead.size()));
    // comma + 9 skips ", offset ". The length drops that and the final '.'.
    const auto offset = decimal(text.substr(comma + 9, text.size() - comma - 10));
    if (!byte || !offset) {
        return false;
    }
    // The offset must lie inside the payload, and the byte there must be the one the text names.
    if (*offset >= payload.size() || static_cast<unsigned char>(payload[*offset]) != *byte) {
        return false;
    }
    const bool is_symbol = symbol_value(payload[*offset]) >= 0;
    // "Invalid symbol" must name a byte outside the alphabet, and "Invalid last symbol" one inside
    // it.
    return symbol_expected ? is_symbol : !is_symbol;
}

void check_decoder(std::string_view payload) {
    const auto decoded = tolvenar::vault::base64_decode(payload);
    const auto expected = strict_decode(payload);
    fuzz::expect(decoded.ok() == expected.has_value(), "Base64 accepted exactly when canonical",
                 payload);
    if (decoded.ok()) {
        fuzz::expect(decoded.value() == *expected, "Base64 decoded to the right bytes", payload);
        std::string again;
        tolvenar::vault::base64_encode_append(decoded.value(), again);
        fuzz::expect(again == payload, "canonical Base64 encodes back to itself", payload);
        return;
    }
    const std::string& text = decoded.error();
    // The length text is allowed only for lengths leaving remainder 1. For remainder 2 or 3 the
    // decoder must name a symbol or report padding instead.
    const bool known = names_a_byte(text, payload, "Invalid symbol ", false) ||
                       names_a_byte(text, payload, "Invalid last symbol ", true) ||
                       text == "Invalid padding" ||
                       (text == "Invalid input length: " + std::to_string(payload.size()) &&
                        payload.size() % 4 == 1);
    fuzz::expect(known, "a decoder text that names what is wrong", text);
}

void check_text_reader(std::string_view text) {
    const auto prefix = tolvenar::vault::read_text_prefix(text);
    const auto expected = expected_prefix(text, true);
    fuzz::expect(prefix.label == expected.label && prefix.payload_offset == expected.payload_offset,
                 "the prefix rule over characters", text);
    const std::string_view payload = text.substr(prefix.payload_offset);
    check_decoder(payload);

    // Refusals before any derivation: answered without running one.
    std::optional<std::string> refusal;
    // The checks run in this order, so a newer label is reported even when its payload is not
    // Base64.
    if (prefix.label == VersionLabel::other) {
        refusal = std::string(tolvenar::vault::newer_version_text);
    } else if (const auto decoded = tolvenar::vault::base64_decode(payload); !decoded.ok()) {
        refusal = "Invalid Base64 format: " + decoded.error();
    } else if (decoded.value().size() < smallest_envelope) {
        refusal = "Data too short";
    }
    if (refusal) {
        // Only refused inputs reach the real reader, so which key is passed cannot change the
        // answer.
        const auto opened = tolvenar::vault::parse_and_decrypt_string(text, "key");
        fuzz::expect(!opened.ok() && opened.error() == *refusal, "the sealed-secret refusal",
                     opened.ok() ? std::string_view("success") : opened.error());
    }
}

// Files carry raw bytes after the prefix, with no Base64 step, and the label is found by counting
// bytes.
void check_file_reader(std::span<const std::uint8_t> bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto prefix = tolvenar::vault::read_file_prefix(bytes);
    const auto expected = expected_prefix(view, false);
    fuzz::expect(prefix.label == expected.label && prefix.payload_offset == expected.payload_offset,
                 "the prefix rule over bytes", view);

    std::optional<std::string> refusal;
    if (prefix.label == VersionLabel::other) {
        refusal = std::string(tolvenar::vault::newer_version_text);
    } else if (bytes.size() - prefix.payload_offset < smallest_envelope) {
        refusal = "Data too short";
    }
    if (refusal) {
        const auto opened = tolvenar::vault::parse_and_decrypt_bytes(bytes, "password");
        fuzz::expect(!opened.ok() && opened.error() == *refusal, "the vault-file refusal",
                     opened.ok() ? std::string_view("success") : opened.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Every input is tried as a file. Only UTF-8 inputs are tried as sealed-secret texts, and the
    // others still go through the decoder, so its refusal texts are checked on arbitrary bytes
    // too.
    check_file_reader(bytes);
    // Sealed-secret texts arrive as JSON strings, so always as UTF-8.
    if (fuzz::is_utf8(text)) {
        check_text_reader(text);
    } else {
        check_decoder(text);
    }
    return 0;
}

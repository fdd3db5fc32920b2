#include "shell/text.hpp"

#include <cstddef>
#include <cstdint>

namespace tolvenar::shell {

namespace {

constexpr std::string_view vault_extension = ".hvault";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `at`, or 0 with `invalid`
// set to how many bytes form the maximal invalid prefix to replace.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t at, std::size_t& invalid) {
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t lead = byte(at);
    invalid = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (at + offset >= bytes.size()) {
            invalid = offset;
            return 0;
        }
        const std::uint8_t next = byte(at + offset);
        const std::uint8_t min = offset == 1 ? low : 0x80;
        const std::uint8_t max = offset == 1 ? high : 0xBF;
        if (next < min || next > max) {
            invalid = offset;
            return 0;
        }
    }
    return length;
}

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool is_vault_path(std::string_view text) {
    return text.size() >= vault_extension.size() &&
           text.substr(text.size() - vault_extension.size()) == vault_extension;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t length = valid_sequence_length(bytes, at, invalid);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t length = valid_sequence_length(bytes, at, invalid);
        if (length == 0) {
            text += replacement_character;
            at += invalid;
        } else {
            text += bytes.substr(at, length);
            at += length;
        }
    }
    return text;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            const int high = hex_value(text[at + 1]);
            const int low = hex_value(text[at + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                at += 2;
                continue;
            }
        }
        bytes += text[at];
    }
    return bytes;
}

}  // namespace tolvenar::shell

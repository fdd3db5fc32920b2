// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// The one statement of the rule, for the envelope's plaintext check, the
// single-instance stream and the hand-off's path texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvenar {

// Length of the well-formed sequence that starts at `at`, or 0 when it is
// ill-formed; `invalid` then holds the length of its maximal ill-formed
// prefix, which a lossy decoder replaces by one U+FFFD.
inline std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at,
                                        std::size_t& invalid) {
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
            low = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            high = 0x9F;  // UTF-16 surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            high = 0x8F;  // past U+10FFFF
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

inline bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Plain ASCII dominates space content; skip it in long strides.
        while (bytes.size() - at >= 32) {
            std::uint64_t words[4];
            std::memcpy(words, bytes.data() + at, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) {
                break;
            }
            at += 32;
        }
        if (at == bytes.size()) {
            break;  // the strides ended exactly at the end: nothing left to read
        }
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence_length(bytes, at, invalid);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// The text with every ill-formed sequence replaced by U+FFFD.
inline std::string decode_utf8_lossy(std::string_view bytes) {
    constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence_length(bytes, at, invalid);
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

}  // namespace tolvenar

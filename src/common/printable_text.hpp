// Text from outside the program as it may be printed on one line of a
// diagnostic (standard output's lines, standard error's session-end line).
// The one escaping for all of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace tolvenar {

// A backslash is doubled, a line feed, carriage return and tab are written
// "\n", "\r" and "\t", and every other control byte (below 0x20, DEL), both
// bytes of a control character from 0x80 to 0x9F, and every byte that is not
// part of well-formed UTF-8 are written "\xHH". Reading the escapes back
// gives the bytes exactly.
inline std::string printable_text(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    const auto escape = [&](std::size_t from, std::size_t count) {
        for (std::size_t at = from; at < from + count; ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence_length(bytes, at, invalid);
        if (length == 0) {
            escape(at, invalid);
            at += invalid;
            continue;
        }
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7F ||
                   (byte == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0)) {
            escape(at, length);
        } else {
            text += bytes.substr(at, length);
        }
        at += length;
    }
    return text;
}

}  // namespace tolvenar

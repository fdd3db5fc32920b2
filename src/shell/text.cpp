#include "shell/text.hpp"

#include <cstddef>
#include <cstdint>

namespace tolvenar::shell {

namespace {

constexpr std::string_view vault_extension = ".hvault";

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

void append_byte_escape(std::string& text, unsigned char byte) {
    constexpr std::string_view digits = "0123456789abcdef";
    text += "\\x";
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
}

}  // namespace

std::string printable_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t invalid = 0;
        const std::size_t length = utf8_sequence_length(bytes, at, invalid);
        if (length == 0) {
            for (std::size_t offset = 0; offset < invalid; ++offset) {
                append_byte_escape(text, static_cast<unsigned char>(bytes[at + offset]));
            }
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
            for (std::size_t offset = 0; offset < length; ++offset) {
                append_byte_escape(text, static_cast<unsigned char>(bytes[at + offset]));
            }
        } else {
            text += bytes.substr(at, length);
        }
        at += length;
    }
    return text;
}

bool is_vault_path(std::string_view text) {
    return text.size() >= vault_extension.size() &&
           text.substr(text.size() - vault_extension.size()) == vault_extension;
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

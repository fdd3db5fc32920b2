/*
 * Encodes with padding into an existing string and decodes strictly. The decoder works in two
 * stages. First, every full group except the last is decoded straight through. Then the final
 * group is checked on its own for padding position, length and leftover bits, so each error names
 * the offset of the first bad character. A stray trailing byte is reported before anything else.
 */
#include "vault/base64.hpp"

#include <array>

namespace tolvenar::vault {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xFF;
constexpr char pad = '=';

// Every byte maps to 0xFF except the 64 alphabet characters, which map to their index; the table
// is built at compile time.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = invalid;
    }
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    return table;
}
constexpr auto decode_table = make_decode_table();

std::uint8_t symbol_value(char symbol) {
    return decode_table[static_cast<unsigned char>(symbol)];
}

// The symbol is shown as its unsigned byte value, so a trailing line feed reads "Invalid symbol
// 10, offset I.".
Error invalid_symbol(std::size_t offset, char symbol) {
    return make_error("Invalid symbol " + std::to_string(static_cast<unsigned char>(symbol)) +
                      ", offset " + std::to_string(offset) + ".");
}
}  // namespace

void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t start = out.size();
    // Sized once up front, so the writes below never reallocate: for example, 4 bytes take
    // (4+2)/3*4 = 8 characters.
    out.resize(start + base64_encoded_size(bytes.size()));
    char* write = out.data() + start;
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[index]} << 16) |
                                    (std::uint32_t{bytes[index + 1]} << 8) | bytes[index + 2];
        *write++ = alphabet[(group >> 18) & 63];
        *write++ = alphabet[(group >> 12) & 63];
        *write++ = alphabet[(group >> 6) & 63];
        *write++ = alphabet[group & 63];
    }
    // One leftover byte gives two symbols and "==", and two leftover bytes give three symbols and
    // "="; for example, "A" (65) encodes as "QQ==".
    const std::size_t left = bytes.size() - index;
    if (left != 0) {
        std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        if (left == 2) {
            group |= std::uint32_t{bytes[index + 1]} << 8;
        }
        *write++ = alphabet[(group >> 18) & 63];
        *write++ = alphabet[(group >> 12) & 63];
        *write++ = left == 2 ? alphabet[(group >> 6) & 63] : pad;
        *write++ = pad;
    }
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    const std::size_t length = text.size();
    const std::size_t remainder = length % 4;

    // A lone trailing stray byte (a line feed, say) is named before anything else.
    if (remainder == 1) {
        // With length 5 and a valid last symbol this check passes, and the short last group is
        // refused later as an input length error.
        const char last = text[length - 1];
        if (last != pad && symbol_value(last) == invalid) {
            return invalid_symbol(length - 1, last);
        }
    }

    // Every complete group but the last cannot hold padding.
    std::size_t body = length - remainder;
    // A length of 4 leaves body at 0, so the only group goes through the padding-aware path below.
    if (remainder == 0 && body >= 4) {
        body -= 4;
    }
    std::vector<std::uint8_t> out;
    out.reserve(length / 4 * 3 + 3);
    for (std::size_t index = 0; index < body; index += 4) {
        std::uint32_t group = 0;
        for (std::size_t part = 0; part < 4; ++part) {
            const std::uint8_t value = symbol_value(text[index + part]);
            if (value == invalid) {
                return invalid_symbol(index + part, text[index + part]);
            }
            group = (group << 6) | value;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        out.push_back(static_cast<std::uint8_t>(group));
    }

    // The last group: up to four characters, symbols then padding.
    std::array<std::uint8_t, 4> values{};
    std::size_t symbols = 0;
    std::size_t padding = 0;
    std::size_t first_padding = 0;
    char last_symbol = 0;
    for (std::size_t index = body; index < length; ++index) {
        const char character = text[index];
        const std::size_t position = index - body;
        if (character == pad) {
            // Padding in the first two places of a group is refused at once; for example, "Q==="
            // fails at offset 1.
            if (position < 2) {
                return invalid_symbol(index, character);
            }
            if (padding == 0) {
                first_padding = index;
            }
            ++padding;
            continue;
        }
        // A symbol after padding is reported at the first '='; for example, "QQ=Q" fails at offset
        // 2.
        if (padding > 0) {
            return invalid_symbol(first_padding, pad);
        }
        const std::uint8_t value = symbol_value(character);
        if (value == invalid) {
            return invalid_symbol(index, character);
        }
        last_symbol = character;
        values[symbols++] = value;
    }
    // A single symbol cannot carry a whole byte, so "QUFBQ" fails here with length 5.
    if (length != 0 && symbols < 2) {
        return make_error("Invalid input length: " + std::to_string(body + symbols));
    }
    // Padding is required, so "QQ" without "==" is refused here.
    if ((symbols + padding) % 4 != 0) {
        return make_error("Invalid padding");
    }
    // Only empty input reaches this point, since any other text needs at least two symbols.
    if (symbols == 0) {
        return out;
    }
    const std::uint32_t group = (std::uint32_t{values[0]} << 18) |
                                (std::uint32_t{values[1]} << 12) | (std::uint32_t{values[2]} << 6) |
                                values[3];
    // Two symbols give one byte, three give two, and four give three.
    const std::size_t byte_count = symbols * 6 / 8;
    // Masks the bits that no output byte uses. In "QQ==" these bits are zero and the text decodes
    // to "A", while "QR==" leaves one set and is refused.
    const std::uint32_t unused_bits = (std::uint32_t{1} << (24 - byte_count * 8)) - 1;
    if ((group & unused_bits) != 0) {
        return make_error("Invalid last symbol " +
                          std::to_string(static_cast<unsigned char>(last_symbol)) + ", offset " +
                          std::to_string(body + symbols - 1) + ".");
    }
    for (std::size_t index = 0; index < byte_count; ++index) {
        out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * index)));
    }
    return out;
}

}  // namespace tolvenar::vault

/*
 * Validates UTF-8 by alternating an ASCII fast path, which tests 32 and then 8 bytes at a time for
 * any set high bit, with a check of each multibyte sequence. Each lead byte fixes the sequence
 * length and the allowed range of its first continuation byte. That narrowed range rejects
 * overlong forms, surrogates and code points past U+10FFFF, and the later continuation bytes need
 * only the 10xxxxxx pattern.
 */
#include "crypto/utf8.hpp"

#include <cstring>

namespace tolvenar::crypto {

namespace {
bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}
}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    while (at < end) {
        // Plain ASCII dominates space content; skip it in long strides.
        while (end - at >= 32) {
            std::uint64_t words[4];
            // memcpy gives loads that need no alignment. A word with any byte's top bit set ends
            // the stride loop so the byte-wise checks below take over.
            std::memcpy(words, at, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) {
                break;
            }
            at += 32;
        }
        if (at == end) {
            break;  // the strides ended exactly at the end: nothing left to read
        }
        if (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const std::uint8_t lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // Leads 0xC0 and 0xC1, which could only encode ASCII overlong, fall to the refusal below.
        // So do 0xF5 and above and stray continuation bytes 0x80 to 0xBF.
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
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (static_cast<std::size_t>(end - at) < length) {
            return false;
        }
        if (at[1] < low || at[1] > high) {
            return false;
        }
        for (std::size_t index = 2; index < length; ++index) {
            if (!is_continuation(at[index])) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

}  // namespace tolvenar::crypto

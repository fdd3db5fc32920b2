/*
 * Tests the vault extension and decodes percent escapes, both on raw bytes with no character-set
 * handling.
 */
#include "shell/text.hpp"

#include <cstddef>
#include <cstdint>

#include "common/hex_digit.hpp"

namespace tolvenar::shell {

namespace {

constexpr std::string_view vault_extension = ".hvault";

}  // namespace

// For example, "a.hvault" and ".hvault" match, while "a.HVAULT" does not; text shorter than seven
// bytes never matches.
bool is_vault_path(std::string_view text) {
    return text.size() >= vault_extension.size() &&
           text.substr(text.size() - vault_extension.size()) == vault_extension;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The bound needs both digits inside the text, so "%41" becomes "A", while a trailing "%4"
        // or a "%zz" is copied as it is.
        if (text[at] == '%' && at + 2 < text.size()) {
            const int high = hex_digit_value(text[at + 1]);
            const int low = hex_digit_value(text[at + 2]);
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

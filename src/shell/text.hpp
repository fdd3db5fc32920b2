// Byte-level text helpers for paths and URLs that arrive from outside the
// program (launch arguments, second launches, the desktop's open requests).
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace tolvenar::shell {

// A vault path is any text whose last seven bytes are exactly ".hvault".
// Byte for byte and case-sensitive; nothing else about the path is checked.
[[nodiscard]] bool is_vault_path(std::string_view text);

// Reads bytes as UTF-8, replacing every invalid sequence by U+FFFD (one
// replacement per maximal invalid prefix, as common decoders do).
using ::tolvenar::decode_utf8_lossy;
using ::tolvenar::is_valid_utf8;

// The text as it may be printed on one line of a diagnostic: a backslash is
// doubled, a line feed, carriage return and tab are written "\n", "\r" and
// "\t", and every other control byte (below 0x20, DEL), both bytes of a
// control character from 0x80 to 0x9F, and every byte that is not part of
// well-formed UTF-8 are written "\xHH". Reading the escapes back gives the
// bytes exactly.
[[nodiscard]] std::string printable_text(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace tolvenar::shell

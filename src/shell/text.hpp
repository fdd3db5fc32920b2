// Byte-level text helpers for paths and URLs that arrive from outside the
// program (launch arguments, second launches, the desktop's open requests).
#pragma once

#include <string>
#include <string_view>

#include "common/printable_text.hpp"
#include "common/utf8.hpp"

namespace tolvenar::shell {

// A vault path is any text whose last seven bytes are exactly ".hvault".
// Byte for byte and case-sensitive; nothing else about the path is checked.
[[nodiscard]] bool is_vault_path(std::string_view text);

// Reads bytes as UTF-8, replacing every invalid sequence by U+FFFD (one
// replacement per maximal invalid prefix, as common decoders do).
using ::tolvenar::decode_utf8_lossy;
using ::tolvenar::is_valid_utf8;

// The text as it may be printed on one line of a diagnostic.
using ::tolvenar::printable_text;

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace tolvenar::shell

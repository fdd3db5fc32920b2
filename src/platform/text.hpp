// Small text helpers shared by the platform pieces.
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace tolvenar::platform {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
inline bool is_utf8(std::string_view bytes) {
    return ::tolvenar::is_valid_utf8(bytes);
}

// True when the text starts with the prefix.
inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace tolvenar::platform

// Strict UTF-8 validation: no overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstdint>
#include <span>

namespace tolvenar::crypto {

bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace tolvenar::crypto

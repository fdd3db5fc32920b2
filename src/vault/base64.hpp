// Standard Base64 (RFC 4648 section 4) with '=' padding, decoded strictly:
// canonical padding, and no stray bits in the last symbol.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tolvenar::vault {

// Appends the padded encoding of `bytes` to `out`.
void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out);

inline std::size_t base64_encoded_size(std::size_t byte_count) {
    return (byte_count + 2) / 3 * 4;
}

// The decoded bytes, or the decoder's text, one of:
// "Invalid symbol B, offset I.", "Invalid input length: N",
// "Invalid last symbol B, offset I.", "Invalid padding".
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tolvenar::vault

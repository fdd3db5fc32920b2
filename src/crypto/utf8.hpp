// The envelope's plaintext check, over the shared UTF-8 rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/utf8.hpp"

namespace tolvenar::crypto {

inline bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    return tolvenar::is_valid_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tolvenar::crypto

// Helpers shared by the fuzz harnesses: an independent UTF-8 check and the
// way a harness reports a wrong answer (print what went wrong, then abort, so
// libFuzzer keeps the input and the replay test fails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
inline bool is_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t index = 0;
    const std::size_t size = text.size();
    while (index < size) {
        const unsigned char lead = bytes[index];
        std::size_t extra = 0;
        std::uint32_t low = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, low = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, low = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, low = 0x10000;
        } else {
            return false;
        }
        if (extra > size - index - 1) {
            return false;
        }
        for (std::size_t follow = 1; follow <= extra; ++follow) {
            const unsigned char next = bytes[index + follow];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        index += extra + 1;
    }
    return true;
}

[[noreturn]] inline void wrong(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "wrong answer: %s", what);
    if (!detail.empty()) {
        std::fprintf(stderr, ": %.*s",
                     static_cast<int>(detail.size() > 2000 ? 2000 : detail.size()), detail.data());
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

inline void expect(bool condition, const char* what, std::string_view detail = {}) {
    if (!condition) {
        wrong(what, detail);
    }
}

}  // namespace fuzz

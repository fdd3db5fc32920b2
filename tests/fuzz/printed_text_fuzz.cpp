// Outside text (paths, URLs) as the diagnostic lines print it: never a
// crash; what is printed holds no line break or other control character, is
// well-formed UTF-8, and reading its escapes back gives the bytes exactly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/text.hpp"

namespace {

int hex_digit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

// The escapes read back; nothing when one of them is not a known escape.
std::optional<std::string> unescaped(std::string_view shown) {
    std::string bytes;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] != '\\') {
            bytes += shown[at];
            continue;
        }
        if (++at == shown.size()) {
            return std::nullopt;
        }
        switch (shown[at]) {
            case '\\':
                bytes += '\\';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'x': {
                if (at + 2 >= shown.size()) {
                    return std::nullopt;
                }
                const int high = hex_digit(shown[at + 1]);
                const int low = hex_digit(shown[at + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                bytes += static_cast<char>(high * 16 + low);
                at += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = tolvenar::shell::printable_text(bytes);

    fuzz::expect(fuzz::is_utf8(shown), "what is printed is UTF-8", bytes);
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto byte = static_cast<unsigned char>(shown[at]);
        fuzz::expect(byte >= 0x20 && byte != 0x7F, "no control byte is printed", bytes);
        if (byte == 0xC2 && at + 1 < shown.size()) {
            fuzz::expect(static_cast<unsigned char>(shown[at + 1]) >= 0xA0,
                         "no control character from U+0080 to U+009F is printed", bytes);
        }
    }
    const auto back = unescaped(shown);
    fuzz::expect(back.has_value() && *back == bytes, "the escapes read back give the bytes", bytes);
    return 0;
}

// Hexadecimal digits as the escapes read them: %XX in a file URL, \uXXXX in
// a JSON text.
#pragma once

namespace tolvenar {

// The digit's value, in either case; -1 for any other character.
constexpr int hex_digit_value(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

}  // namespace tolvenar

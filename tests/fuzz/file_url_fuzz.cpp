// URLs of the desktop's open-documents request turned into paths: never a
// crash; a file URL built from any path bytes gives those bytes back (with
// U+FFFD where they are not UTF-8), and with a foreign host the path part
// stays exactly as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/file_url.hpp"

namespace {

std::string percent_encoded(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' ||
                           byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tolvenar::shell::path_from_url;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as a URL of its own.
    if (const auto path = path_from_url(input); path && fuzz::is_utf8(input)) {
        fuzz::expect(fuzz::is_utf8(*path), "a UTF-8 URL gives a UTF-8 path", input);
    }

    // The input as the bytes of a path, in a file URL.
    const std::string path = "/" + std::string(input);
    const std::string encoded = percent_encoded(path);
    for (const std::string_view host : {"", "localhost", "LocalHost"}) {
        const std::string url = "file://" + std::string(host) + encoded;
        const auto decoded = path_from_url(url);
        fuzz::expect(decoded.has_value(), "a file URL gives a path", url);
        fuzz::expect(fuzz::is_utf8(*decoded), "a local file URL gives a UTF-8 path", url);
        if (fuzz::is_utf8(path)) {
            fuzz::expect(*decoded == path, "a local file URL gives its decoded path", url);
        } else {
            fuzz::expect(decoded->find("\xEF\xBF\xBD") != std::string::npos,
                         "bytes that are not UTF-8 become U+FFFD", url);
        }
    }
    const std::string remote = "file://files.example" + encoded;
    const auto kept = path_from_url(remote);
    fuzz::expect(kept.has_value() && *kept == encoded,
                 "a file URL with another host keeps its path part as written", remote);
    return 0;
}

/*
 * Derives two things from the interface's files. One is a script's hash source, the Base64 of its
 * SHA-256 digest, for a content security policy. The other is the path key of the module script an
 * entry page loads, found by one of two regular expressions.
 */
#include "platform/embed/embedding.hpp"

#include <regex>

#include <openssl/sha.h>

namespace tolvenar::platform {

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes become 24 bits and four 6-bit letters, and a short last group pads with "=". A
    // 32-byte digest gives ten full groups and one of two bytes, so 44 characters ending in one
    // "=".
    for (std::size_t index = 0; index < size; index += 3) {
        const unsigned value = (data[index] << 16) | (index + 1 < size ? data[index + 1] << 8 : 0) |
                               (index + 2 < size ? data[index + 2] : 0);
        text += alphabet[(value >> 18) & 63];
        text += alphabet[(value >> 12) & 63];
        text += index + 1 < size ? alphabet[(value >> 6) & 63] : '=';
        text += index + 2 < size ? alphabet[value & 63] : '=';
    }
    return text;
}

}  // namespace

std::string hash_source(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return "'sha256-" + base64(digest, sizeof digest) + "'";
}

// The module script the entry page loads, as a table key.
std::string entry_script(const std::string& entry_page) {
    static const std::regex script(
        R"(<script\b[^>]*\btype\s*=\s*["']?module["']?[^>]*\bsrc\s*=\s*["']([^"']+)["'])",
        std::regex::icase);
    static const std::regex script_src_first(
        R"(<script\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*\btype\s*=\s*["']?module)",
        std::regex::icase);
    std::smatch match;
    // The first pattern needs type before src, the second src before type, and both capture the
    // quoted src.
    if (std::regex_search(entry_page, match, script) ||
        std::regex_search(entry_page, match, script_src_first)) {
        std::string source = match[1].str();
        // Example: "./assets/x.js" drops its dot to become "/assets/x.js", and "assets/x.js" gains
        // a leading "/".
        if (source.rfind("./", 0) == 0) {
            source.erase(0, 1);
        }
        if (source.empty() || source.front() != '/') {
            source.insert(source.begin(), '/');
        }
        return source;
    }
    return {};
}

}  // namespace tolvenar::platform

/*
 * Turns a request path into a decoded embedded file. serve_asset tries a fixed list of table keys,
 * decompresses each hit with brotli_decode, and returns the first one that decodes, with the
 * content type the table holds. content_type_for is a separate classifier that prefers magic
 * bytes, then the extension, then a UTF-8 test; serve_asset does not call it.
 */
#include "platform/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <brotli/decode.h>

#include "platform/text.hpp"

namespace tolvenar::platform {

std::optional<std::vector<std::uint8_t>> brotli_decode(const std::uint8_t* data, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> output;
    // Output is drained through a 64 KiB chunk. Each pass appends what the decoder wrote, and the
    // loop repeats only while the decoder reports that its output space was full.
    std::array<std::uint8_t, 65536> chunk{};
    std::size_t available_in = size;
    const std::uint8_t* next_in = data;
    BrotliDecoderResult result;
    do {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        output.insert(output.end(), chunk.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after a finished stream make it invalid as well.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        // A truncated stream ends with NEEDS_MORE_INPUT and a corrupt one with ERROR. Both give
        // nothing, as does leftover input.
        return std::nullopt;
    }
    return output;
}

namespace {

// Takes the text after the last dot of the last path segment. So "/a.b/c" has no extension,
// "/x.tar.gz" gives "gz", and "/.env" gives "env".
std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    return result;
}

bool begins(const std::vector<std::uint8_t>& bytes, std::string_view magic,
            std::size_t offset = 0) {
    if (bytes.size() < offset + magic.size()) {
        return false;
    }
    return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<long>(offset),
                      [](char expected, std::uint8_t byte) {
                          return static_cast<std::uint8_t>(expected) == byte;
                      });
}

// What the leading bytes say; empty when they say nothing specific.
std::string sniff(const std::vector<std::uint8_t>& bytes) {
    using namespace std::string_view_literals;
    if (begins(bytes, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (begins(bytes, "\xff\xd8\xff"sv))
        return "image/jpeg";
    if (begins(bytes, "GIF87a"sv) || begins(bytes, "GIF89a"sv))
        return "image/gif";
    // WebP is a RIFF container whose form type sits at offset 8, after the four-byte size field.
    if (begins(bytes, "RIFF"sv) && begins(bytes, "WEBP"sv, 8))
        return "image/webp";
    if (begins(bytes, "\0\0\1\0"sv))
        return "image/x-icon";
    if (begins(bytes, "wOFF"sv))
        return "font/woff";
    if (begins(bytes, "wOF2"sv))
        return "font/woff2";
    if (begins(bytes, "%PDF-"sv))
        return "application/pdf";
    if (begins(bytes, "\0asm"sv))
        return "application/wasm";
    // Markup: skip leading blanks and a byte-order mark, then look for the
    // doctype or the root element.
    std::size_t start = begins(bytes, "\xef\xbb\xbf"sv) ? 3 : 0;
    while (start < bytes.size() && std::isspace(bytes[start])) {
        ++start;
    }
    // At most 15 bytes are compared, enough for the 14-byte "<!doctype html". Lowering makes the
    // match ignore case, so <!DOCTYPE HTML> matches, and an all-blank input gives an empty head
    // that matches nothing.
    const std::size_t length = std::min<std::size_t>(bytes.size() - start, 15);
    const std::string head =
        lower(std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, length));
    if (starts_with(head, "<!doctype html") || starts_with(head, "<html")) {
        return "text/html";
    }
    return {};
}

// The extension is lowercased before the lookup, so "PNG" and "png" map alike. An unlisted or
// empty extension yields an empty string.
std::string by_extension(std::string_view path) {
    const std::string extension = lower(extension_of(path));
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"html", "text/html"},     {"htm", "text/html"},        {"css", "text/css"},
        {"js", "text/javascript"}, {"mjs", "text/javascript"},  {"json", "application/json"},
        {"svg", "image/svg+xml"},  {"png", "image/png"},        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},    {"gif", "image/gif"},        {"webp", "image/webp"},
        {"ico", "image/x-icon"},   {"woff", "font/woff"},       {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},       {"otf", "font/otf"},         {"wasm", "application/wasm"},
        {"txt", "text/plain"},     {"map", "application/json"}, {"xml", "application/xml"},
    };
    for (const auto& [known, type] : table) {
        if (extension == known) {
            return std::string(type);
        }
    }
    return {};
}

}  // namespace

std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& bytes) {
    // Decided before sniffing, so an SVG file is never classified by its content.
    if (lower(extension_of(path)) == "svg") {
        return "image/svg+xml";
    }
    if (std::string sniffed = sniff(bytes); !sniffed.empty()) {
        return sniffed;
    }
    if (std::string typed = by_extension(path); !typed.empty()) {
        return typed;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Last resort: UTF-8 text with no known signature or extension reads as plain text, and
    // anything else as opaque bytes.
    return is_utf8(text) ? "text/plain" : "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(std::string_view request_path,
                                       const config::AssetTable& table) {
    std::string path(request_path);
    // A path without a leading slash, the empty one included, is made absolute, so "app.js" looks
    // up "/app.js".
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    std::string directory = path;
    // Trailing slashes are dropped only for the index lookup. For "/docs/" the candidates are
    // "/docs/", "/docs/.html", "/docs/index.html" and finally "/index.html".
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    const std::string candidates[] = {path, path + ".html", directory + "/index.html",
                                      "/index.html"};
    for (const auto& candidate : candidates) {
        const config::AssetFile* file = table.find(candidate);
        if (file == nullptr) {
            continue;
        }
        auto bytes = brotli_decode(file->compressed.data(), file->compressed.size());
        if (!bytes) {
            continue;
        }
        // path reports the candidate that answered, so a caller can tell a fallback to
        // "/index.html" from a direct hit.
        return ServedAsset{candidate, std::move(*bytes), std::string(file->content_type)};
    }
    return std::nullopt;
}

}  // namespace tolvenar::platform

// Serving the embedded interface files: path fallbacks, Brotli decoding per
// request, content types.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets.hpp"

namespace tolvenar::platform {

struct ServedAsset {
    std::string path;  // the table key that answered
    std::vector<std::uint8_t> bytes;
    std::string content_type;
};

// Decodes one Brotli stream; nothing when it is not a whole valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decode(const std::uint8_t* data, std::size_t size);

// By the leading bytes, then by the extension where the bytes say nothing or
// say plain text; ".svg" by its extension alone.
std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& bytes);

// Looks a request path up as given, then + ".html", then + "/index.html",
// then serves "/index.html". A file that fails to decode counts as missing.
// The content type is the one the table stored at build time.
std::optional<ServedAsset> serve_asset(std::string_view request_path,
                                       const config::AssetTable& table);

}  // namespace tolvenar::platform

// The interface's files as they are stored in the program: each one compressed
// under its path key, its bytes left where they lie in the program image. The
// table is generated when the program is built and handed to build_context,
// which moves it into the application context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tolvenar::config {

struct AssetFile {
    std::string_view path;                     // the table key, beginning with "/"
    std::string_view content_type;             // as served, "text/html", "image/png", ...
    std::span<const std::uint8_t> compressed;  // Brotli stream, referred to in place
    std::size_t uncompressed_size = 0;
};

// Content-security-policy hash sources of one page.
struct PageHashes {
    std::string_view path;
    std::vector<std::string_view> hashes;  // "'sha256-...'" forms
};

struct AssetTable {
    std::vector<AssetFile> files;  // in key order
    // Hash sources that apply to every page: the script bundle's digest.
    std::vector<std::string_view> global_hashes;
    // Hash sources of single pages: none for this interface.
    std::vector<PageHashes> page_hashes;

    // The file stored under exactly this key, or null.
    const AssetFile* find(std::string_view path) const {
        for (const AssetFile& file : files) {
            if (file.path == path) {
                return &file;
            }
        }
        return nullptr;
    }
};

}  // namespace tolvenar::config

// The interface's build output, stored Brotli-compressed in the program. The
// definitions are generated at build time from the interface's output folder
// (or the fallback page when the interface has not been built).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvenar::platform {

struct EmbeddedFile {
    std::string_view path;  // the table key, beginning with "/"
    std::span<const std::uint8_t> compressed;
};

// Every file, in key order.
std::span<const EmbeddedFile> embedded_files();

// Content-security-policy hash sources that apply to every page: the entry
// script's "'sha256-...'" form.
std::span<const std::string_view> embedded_global_script_hashes();

// The compressed bytes stored under exactly this key.
std::optional<std::span<const std::uint8_t>> find_embedded_file(std::string_view path);

}  // namespace tolvenar::platform

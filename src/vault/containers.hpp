// The version prefix and the three containers around a sealed envelope:
// vault file and shared export file ("v1:" + raw envelope) and sealed-secret
// text ("v1:" + Base64 of the envelope).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tolvenar::vault {

// The label every writer puts in front of what it produces.
inline constexpr std::string_view format_version = "v1";
inline constexpr std::string_view version_prefix = "v1:";

inline constexpr std::string_view newer_version_text =
    "ERROR_NEWER_VERSION: 当前文件使用了更高版本的加密算法，请将 Tolvenar 升级至最新版以解锁。";

enum class VersionLabel {
    v1,         // "v1:" in front
    legacy_v1,  // no prefix recognised: the whole input is the payload
    other,      // any other label, or label bytes that are not UTF-8: newer version
};

struct VersionPrefix {
    VersionLabel label;
    std::size_t payload_offset;  // where the payload begins, in bytes
};

// The prefix rule. For files a position is a byte; for sealed-secret texts it
// is a character, so a label of up to nine characters may span more bytes.
VersionPrefix read_file_prefix(std::span<const std::uint8_t> data);
VersionPrefix read_text_prefix(std::string_view text);

// Opens a vault or shared export file's bytes.
Result<std::string> parse_and_decrypt_bytes(std::span<const std::uint8_t> data,
                                            std::string_view password);

// Opens a sealed-secret text.
Result<std::string> parse_and_decrypt_string(std::string_view text, std::string_view key);

// "v1:" + the padded Base64 of an envelope.
std::string make_sealed_secret_text(std::span<const std::uint8_t> envelope);

}  // namespace tolvenar::vault

// The path that one URL of the desktop's open-documents request names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvenar::shell {

// A URL with a hierarchical path and no host (or the host "localhost") gives
// its path segments, each after a "/" and percent-decoded, read as UTF-8 with
// invalid bytes replaced by U+FFFD. Any other URL (another host, an IP
// address, an opaque URL) gives its path part exactly as written. The scheme
// is not looked at. Text that is not a URL at all gives nothing.
[[nodiscard]] std::optional<std::string> path_from_url(std::string_view url);

}  // namespace tolvenar::shell

/*
 * Turns a URL into a path. It finds the scheme, cuts off the query and fragment, and takes the
 * host from any authority. Only a local host's path is percent-decoded segment by segment and read
 * as lossy UTF-8; any other path is returned exactly as written.
 */
#include "shell/file_url.hpp"

#include <cctype>
#include <cstddef>

#include "shell/text.hpp"

namespace tolvenar::shell {

namespace {

// The first scheme character must be a letter; later ones may also be digits, '+', '-' or '.'.
bool is_scheme_character(char character, bool first) {
    const auto byte = static_cast<unsigned char>(character);
    if (std::isalpha(byte)) {
        return true;
    }
    return !first &&
           (std::isdigit(byte) || character == '+' || character == '-' || character == '.');
}

// Length of "scheme" before the ":" that ends it, or 0 when there is none.
std::size_t scheme_length(std::string_view url) {
    for (std::size_t at = 0; at < url.size(); ++at) {
        // A ':' at index 0 also returns 0, so text that starts with ':' is not a URL.
        if (url[at] == ':') {
            return at;
        }
        if (!is_scheme_character(url[at], at == 0)) {
            return 0;
        }
    }
    return 0;
}

// The host of an authority: without user information and without a port.
std::string_view host_of(std::string_view authority) {
    // The last '@' ends the user information. A bracketed IPv6 host keeps its brackets and drops
    // the port: "user@[::1]:80" gives "[::1]".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool is_local_host(std::string_view host) {
    constexpr std::string_view localhost = "localhost";
    // Only an empty host, or "localhost" in any letter case, counts as local.
    if (host.size() != localhost.size()) {
        return host.empty();
    }
    for (std::size_t at = 0; at < host.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(host[at])) != localhost[at]) {
            return false;
        }
    }
    return true;
}

std::string decoded_segments(std::string_view path) {
    // Example: "/a%20b/c" gives "/a b/c", and an empty path gives "/".
    if (path.empty()) {
        return "/";
    }
    std::string bytes;
    // Each segment after its "/"; a decoded "%2F" stays inside its segment.
    std::size_t at = path.front() == '/' ? 1 : 0;
    while (true) {
        const std::size_t end = path.find('/', at);
        bytes += '/';
        bytes += percent_decode(path.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return decode_utf8_lossy(bytes);
}

}  // namespace

std::optional<std::string> path_from_url(std::string_view url) {
    const std::size_t scheme = scheme_length(url);
    if (scheme == 0) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));

    std::string_view host;
    std::string_view path = rest;
    if (rest.starts_with("//")) {
        const std::string_view after = rest.substr(2);
        const std::size_t path_start = after.find('/');
        host = host_of(after.substr(0, path_start));
        path = path_start == std::string_view::npos ? std::string_view{} : after.substr(path_start);
    } else if (!rest.starts_with('/')) {
        return std::string(path);  // opaque: nothing to decode
    }
    if (is_local_host(host)) {
        return decoded_segments(path);
    }
    return std::string(path);
}

}  // namespace tolvenar::shell

#include "config/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tolvenar::config {

namespace {

// Lowers ASCII only, independent of the locale.
char lower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char character) {
        return std::isalnum(static_cast<unsigned char>(character)) || character == '+' ||
               character == '-' || character == '.';
    });
}

bool valid_host(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char character) {
        return std::isalnum(static_cast<unsigned char>(character)) || character == '-' ||
               character == '.';
    });
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
    const Error invalid{"invalid URL \"" + std::string(text) + "\""};
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos || !valid_scheme(text.substr(0, separator))) {
        return invalid;
    }
    Url url;
    url.scheme = lowered(text.substr(0, separator));
    std::string_view rest = text.substr(separator + 3);

    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

    // The last colon starts the port, which must be all digits within 16 bits. "a:70000"
    // overflows, while "a:" and "a:8x" fail the emptiness and end checks.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        std::uint16_t port = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            return invalid;
        }
        url.port = port;
        authority = authority.substr(0, colon);
    }
    // A host left with another colon or an "@" fails, since only letters, digits, '-' and '.' are
    // allowed.
    if (!valid_host(authority)) {
        return invalid;
    }
    url.host = lowered(authority);
    return url;
}

std::string Url::text() const {
    std::string out = scheme + "://" + host;
    if (port) {
        out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

}  // namespace tolvenar::config

// A small URL parser for the fixed addresses of the configuration:
// "scheme://host[:port]/path[?query][#fragment]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tolvenar::config {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::optional<std::uint16_t> port;
    std::string path;  // "/" at least
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static Result<Url> parse(std::string_view text);
    std::string text() const;

    bool operator==(const Url&) const = default;
};

}  // namespace tolvenar::config

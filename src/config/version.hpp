// Semantic versions (major.minor.patch, optional pre-release identifiers
// after "-", optional build metadata after "+"), parsed strictly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace tolvenar::config {

struct SemanticVersion {
    // A pre-release identifier is numeric (compared as a number) or text.
    using Identifier = std::variant<std::uint64_t, std::string>;

    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<Identifier> pre_release;
    std::vector<std::string> build;

    static Result<SemanticVersion> parse(std::string_view text);
    std::string text() const;

    bool operator==(const SemanticVersion&) const = default;
};

}  // namespace tolvenar::config

/*
 * Parses semantic version text strictly, working from the right. It takes build metadata after the
 * first "+", then pre-release identifiers after the first "-" of what remains, then exactly three
 * dot-separated core numbers. Numeric pre-release identifiers are stored as numbers and the others
 * as text, while build parts always stay text. text() writes the fields back with the same
 * separators.
 */
#include "config/version.hpp"

#include <charconv>
#include <optional>

namespace tolvenar::config {

namespace {

bool is_digit(char character) {
    return character >= '0' && character <= '9';
}

bool is_identifier_character(char character) {
    return is_digit(character) || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z') || character == '-';
}

// Digits only, no leading zero (other than "0" itself), within 64 bits.
std::optional<std::uint64_t> numeric(std::string_view text) {
    // "01" is rejected and "0" is accepted.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    for (const char character : text) {
        if (!is_digit(character)) {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    // The digit check has already passed, so an error here means a value above 2^64 - 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-].
std::optional<std::vector<std::string_view>> identifiers(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // An empty part comes from "a..b", from a leading or trailing dot, or from empty text, so
        // "1.0.0-" fails.
        if (part.empty()) {
            return std::nullopt;
        }
        for (const char character : part) {
            if (!is_identifier_character(character)) {
                return std::nullopt;
            }
        }
        parts.push_back(part);
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    const Error invalid{"invalid semantic version \"" + std::string(text) + "\""};
    std::string_view rest = text;

    SemanticVersion version;
    // Build metadata is cut first, so "1.0.0+x-y" has build "x-y" and no pre-release. In
    // "1.0.0-a-b" the pre-release is the single identifier "a-b".
    const std::size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        const auto build = identifiers(rest.substr(plus + 1));
        if (!build) {
            return invalid;
        }
        for (const std::string_view part : *build) {
            version.build.emplace_back(part);
        }
        rest = rest.substr(0, plus);
    }
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        const auto pre_release = identifiers(rest.substr(dash + 1));
        if (!pre_release) {
            return invalid;
        }
        for (const std::string_view part : *pre_release) {
            // Only an all-digit part is read as a number. "0a" stays text, while "01" fails in
            // numeric.
            const bool all_digits = part.find_first_not_of("0123456789") == std::string_view::npos;
            if (all_digits) {
                const auto number = numeric(part);
                if (!number) {
                    return invalid;  // leading zero or too large
                }
                version.pre_release.emplace_back(*number);
            } else {
                version.pre_release.emplace_back(std::string(part));
            }
        }
        rest = rest.substr(0, dash);
    }

    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t index = 0; index < 3; ++index) {
        const std::size_t dot = rest.find('.');
        if ((index < 2) == (dot == std::string_view::npos)) {
            return invalid;
        }
        const auto number = numeric(rest.substr(0, dot));
        if (!number) {
            return invalid;
        }
        *fields[index] = *number;
        rest = index < 2 ? rest.substr(dot + 1) : std::string_view{};
    }
    return version;
}

// Parsing forbids leading zeros in every number, so printing a parsed version gives its input text
// back.
std::string SemanticVersion::text() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t index = 0; index < pre_release.size(); ++index) {
        out += index == 0 ? "-" : ".";
        if (const auto* number = std::get_if<std::uint64_t>(&pre_release[index])) {
            out += std::to_string(*number);
        } else {
            out += std::get<std::string>(pre_release[index]);
        }
    }
    for (std::size_t index = 0; index < build.size(); ++index) {
        out += index == 0 ? "+" : ".";
        out += build[index];
    }
    return out;
}

}  // namespace tolvenar::config

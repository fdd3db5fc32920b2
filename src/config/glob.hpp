// Glob patterns for window and web view labels and for URL scope values. They
// are matched against the whole text, letters compared case-sensitively. "*"
// stands for any run of characters, "/" included, "?" for one character, and
// "[...]" (or "[!...]") for one character of (or not of) a set with ranges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tolvenar::config {

class GlobPattern {
  public:
    // Fails with a text naming the pattern when a "[" set is not closed.
    static Result<GlobPattern> parse(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

  private:
    struct Token {
        enum class Kind { Literal, AnyOne, AnyRun, Set };
        Kind kind = Kind::Literal;
        char32_t character = 0;                             // Literal
        bool negated = false;                               // Set
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set, inclusive
    };

    bool token_matches(const Token& token, char32_t character) const;

    std::string text_;
    std::vector<Token> tokens_;
};

// One-shot form for a pattern that is known to parse; an unparsable pattern
// matches nothing.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tolvenar::config

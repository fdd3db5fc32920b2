/*
 * Compiles a pattern text once into a list of tokens, then matches whole texts against it. parse
 * decodes the pattern into code points and turns each one into a literal, a one-character
 * wildcard, a set of inclusive ranges, or a run wildcard, folding adjacent stars into one. matches
 * decodes the candidate the same way and walks tokens and characters together, going back to the
 * latest star on a mismatch, while token_matches judges each single non-star token. glob_matches
 * does both in one call and treats a parse failure as no match.
 */
#include "config/glob.hpp"

#include <cstddef>
#include <optional>

namespace tolvenar::config {

namespace {

// Decodes UTF-8 into code points; a byte that starts no valid sequence stands
// for itself, so every text can be matched.
std::u32string decode(std::string_view text) {
    std::u32string out;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = 1;
        char32_t value = lead;
        // Any lead byte outside these three ranges keeps length 1 and stands for itself. That
        // covers ASCII, stray continuation bytes, 0xC0, 0xC1 and 0xF5 and above.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        }
        // A sequence cut short by the end of the text fails here before any byte past the end is
        // read. For example, "\xE2\x82" needs 3 bytes but has 2, so 0xE2 and then 0x82 each become
        // a code point of their own.
        bool valid = length == 1 || index + length <= text.size();
        for (std::size_t next = 1; valid && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[index + next]);
            valid = (byte & 0xC0) == 0x80;
            value = (value << 6) | (byte & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is consumed, so the next pass restarts at the byte after it. For
            // example, "\xC3A" yields 0xC3 and then 'A'.
            length = 1;
            value = lead;
        }
        out.push_back(value);
        index += length;
    }
    return out;
}

}  // namespace

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
    GlobPattern pattern;
    pattern.text_ = std::string(text);
    const std::u32string characters = decode(text);
    std::size_t index = 0;
    while (index < characters.size()) {
        const char32_t character = characters[index];
        Token token;
        if (character == U'*') {
            // A run of stars means the same as one.
            if (pattern.tokens_.empty() || pattern.tokens_.back().kind != Token::Kind::AnyRun) {
                token.kind = Token::Kind::AnyRun;
                pattern.tokens_.push_back(token);
            }
            ++index;
            continue;
        }
        if (character == U'?') {
            token.kind = Token::Kind::AnyOne;
            ++index;
        } else if (character == U'[') {
            token.kind = Token::Kind::Set;
            std::size_t position = index + 1;
            if (position < characters.size() && characters[position] == U'!') {
                token.negated = true;
                ++position;
            }
            // A "]" right after the opening stands for itself.
            bool first = true;
            bool closed = false;
            while (position < characters.size()) {
                const char32_t low = characters[position];
                if (low == U']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                // A range needs three characters and must not end on "]". So "[a-]" holds 'a' and
                // '-' as single characters, and a reversed range such as "[z-a]" matches no
                // character.
                if (position + 2 < characters.size() && characters[position + 1] == U'-' &&
                    characters[position + 2] != U']') {
                    token.ranges.emplace_back(low, characters[position + 2]);
                    position += 3;
                } else {
                    token.ranges.emplace_back(low, low);
                    ++position;
                }
            }
            if (!closed) {
                return make_error("invalid glob pattern \"" + pattern.text_ +
                                  "\": unclosed character set");
            }
            // Steps past the closing "]".
            index = position + 1;
        } else {
            token.kind = Token::Kind::Literal;
            token.character = character;
            ++index;
        }
        pattern.tokens_.push_back(std::move(token));
    }
    return pattern;
}

bool GlobPattern::token_matches(const Token& token, char32_t character) const {
    switch (token.kind) {
        case Token::Kind::Literal:
            return token.character == character;
        case Token::Kind::AnyOne:
            return true;
        case Token::Kind::Set: {
            bool inside = false;
            for (const auto& [low, high] : token.ranges) {
                // The character is inside if any range holds it, and comparing with != then flips
                // the answer for a "[!...]" set.
                inside = inside || (low <= character && character <= high);
            }
            return inside != token.negated;
        }
        // matches handles stars before ever calling this method, so this case only falls through
        // to false.
        case Token::Kind::AnyRun:
            break;
    }
    return false;
}

bool GlobPattern::matches(std::string_view text) const {
    const std::u32string characters = decode(text);
    // Iterative matching with one back-tracking point, the latest star: linear
    // in practice, and never recursive however many stars there are.
    std::size_t token = 0;
    std::size_t position = 0;
    std::optional<std::size_t> star_token;
    std::size_t star_position = 0;
    while (position < characters.size()) {
        // A star first matches nothing. Its token and text position are recorded so that a later
        // mismatch can let it absorb more.
        if (token < tokens_.size() && tokens_[token].kind == Token::Kind::AnyRun) {
            star_token = token++;
            star_position = position;
        } else if (token < tokens_.size() && token_matches(tokens_[token], characters[position])) {
            ++token;
            ++position;
        } else if (star_token) {
            token = *star_token + 1;
            position = ++star_position;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (token < tokens_.size() && tokens_[token].kind == Token::Kind::AnyRun) {
        ++token;
    }
    return token == tokens_.size();
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    const Result<GlobPattern> parsed = GlobPattern::parse(pattern);
    return parsed && parsed.value().matches(text);
}

}  // namespace tolvenar::config

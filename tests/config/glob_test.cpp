/*
 * Checks GlobPattern and glob_matches against a table of pattern and text pairs, against patterns
 * whose set is never closed, and against patterns with many stars over long texts.
 */
#include "config/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvenar::config {
namespace {

TEST(Glob, MatchesTheWholeTextCaseSensitively) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any/thing at all", true},
        {"https://*", "https://", true},
        {"https://*", "https://example.org/a/b?c#d", true},
        {"https://*", "http://example.org/", false},
        {"https://*", "xhttps://example.org/", false},
        {"https://*.example.org/*", "https://a.b.example.org/x", true},
        {"https://*.example.org/*", "https://example.org/x", false},
        {"*/*", "a/b/c", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"**", "x/y", true},
        {"ma?n", "main", true},
        {"ma?n", "man", false},
        {"ma?n", "ma\xc3\xa9n", true},  // "?" is one character, not one byte
        {"[mw]ain", "wain", true},
        {"[!mw]ain", "main", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[]]", "]", true},
        {"\xe7\xac\x94*", "\xe7\xac\x94\xe8\xae\xb0", true},
    };
    for (const auto& check : cases) {
        const Result<GlobPattern> pattern = GlobPattern::parse(check.pattern);
        // Every table pattern must parse; the assertion stops the test at the first that does not.
        ASSERT_TRUE(pattern.ok()) << check.pattern;
        EXPECT_EQ(pattern.value().matches(check.text), check.matches)
            << check.pattern << " against " << check.text;
    }
}

// "[]" counts as unclosed because a "]" right after the opening bracket is taken as a member, as
// "[]]" matching "]" shows. The error must quote the pattern, and glob_matches on an unparsable
// pattern gives false even against the identical text.
TEST(Glob, RefusesAnUnclosedSet) {
    for (const char* text : {"[", "ma[in", "[!", "[]"}) {
        const Result<GlobPattern> pattern = GlobPattern::parse(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_NE(pattern.error().find(text), std::string::npos);
        EXPECT_FALSE(glob_matches(text, text));
    }
}

TEST(Glob, ManyStarsStayFast) {
    // Back-tracking on the latest star only: this would take ages otherwise.
    const std::string pattern = std::string(30, '*') + "b";
    // Ten stars, then a "b" the text never holds: the match must fail, and in reasonable time.
    EXPECT_FALSE(glob_matches("a*a*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
    // Thirty stars then "b" against 5000 "a"s ending in "b" must succeed.
    EXPECT_TRUE(glob_matches(pattern, std::string(5000, 'a') + "b"));
}

}  // namespace
}  // namespace tolvenar::config

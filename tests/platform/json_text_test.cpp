/*
 * Checks read_json and json_text against nlohmann::json, which serves as the oracle throughout.
 * Every text in a table must be accepted or refused exactly as json::parse without exceptions
 * accepts or refuses it, with an equal value and an equal dump. Strings are probed with escapes
 * and raw bytes placed at every offset around 24 plain bytes, and across runs of megabytes. Raw
 * NUL bytes, nesting beyond MAX_MESSAGE_DEPTH and written strings each get their own cases.
 */
#include "platform/json_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// The table mixes texts both readers accept (duplicate keys, -0, 64-bit extremes, 1e400, escapes,
// raw UTF-8, an escaped NUL) with texts both refuse. No row's verdict is hard-coded: each takes
// its expected outcome from json::parse.
TEST(PageJson, ReadsWhatTheJsonLibraryReadsAndRefusesWhatItRefuses) {
    const std::string texts[] = {
        R"({"cmd":"save_vault","args":{"filename":"a.hvault","password":"p","content":"[]"}})",
        R"(  [1, -0, 2.5e3, -9223372036854775808, 18446744073709551615, 1e400, true, false, null] )",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "é中😀", "\u0000x"])",
        R"({"a":1,"a":2,"b":{},"c":[],"d":[[],{}]})",
        R"("just a string")",
        "{}",
        // Refused by both.
        "",
        "   ",
        "[1,]",
        R"({"a"})",
        R"({"a":1,})",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[+1]",
        R"(["\ud800"])",
        R"(["\udc00\ud800"])",
        R"(["\ud800\u0041"])",
        R"(["\x"])",
        R"(["\u12G4"])",
        "[\"tab\tinside\"]",
        "[\"\xff\"]",
        "[\"unterminated]",
        "[true false]",
        "{} {}",
        "nul",
        "[1]x",
        "{\"a\":1",
        "[",
    };
    for (const auto& text : texts) {
        // With nullptr and false, parse returns a discarded value instead of throwing, so
        // is_discarded() is the library's refusal.
        const auto expected = json::parse(text, nullptr, false);
        const auto read = read_json(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(read.has_value()) << text;
        } else {
            // ASSERT rather than EXPECT, because the next lines dereference read.
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_EQ(*read, expected) << text;
            // Same kinds of number too: unsigned, signed, floating point.
            EXPECT_EQ(read->dump(), expected.dump()) << text;
        }
    }
}

// Strings are read run by run, eight bytes at a stride: every kind of byte
// that ends a run, at every place in and around a stride, and runs of
// megabytes.
TEST(PageJson, StringsReadAsTheJsonLibraryReadsThemWhereverTheirEscapesLie) {
    // The 24 plain bytes make three eight-byte strides. Moving the insert from 0 to 24 therefore
    // puts it at every offset inside each stride and on both edges.
    const std::string plain(24, 'a');
    const std::string inserts[] = {R"(\")",    R"(\\)", R"(\n)", R"(\u00e9)", R"(\ud83d\ude00)",
                                   "\x01",     "\x1f",  "\t",    "\"",        "\\",
                                   "\xc3\xa9", "\x7f",  "\x80"};
    for (const std::string& insert : inserts) {
        // The loop runs to plain.size() inclusive, so the insert also lands directly before the
        // closing quote.
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            const std::string text =
                "[\"" + plain.substr(0, at) + insert + plain.substr(at) + "\"]";
            const auto expected = json::parse(text, nullptr, false);
            const auto read = read_json(text);
            // Only agreement on accept or refuse is asserted here. Raw control bytes, a lone
            // quote, a lone backslash or stray non-ASCII bytes make some texts refused, and the
            // library decides which.
            ASSERT_EQ(read.has_value(), !expected.is_discarded()) << text;
            if (read) {
                EXPECT_EQ(*read, expected) << text;
            }
        }
    }
    // 5 << 20 is 5242880 bytes of 'x', so each run crosses many strides and the escapes sit
    // between two such runs.
    const std::string run(5 << 20, 'x');
    const auto content = read_json("[\"" + run + R"(\"<p>\"\\)" + run + "\"]");
    ASSERT_TRUE(content.has_value());
    // The JSON escapes decode to a quote, <p>, a quote and a backslash, joined unchanged between
    // the two runs.
    EXPECT_EQ((*content)[0], run + "\"<p>\"\\" + run);
    // A raw control byte after a long run must still be refused, as must text that stops in a
    // dangling escape or has no closing quote.
    EXPECT_FALSE(read_json("[\"" + run + "\x01" + run + "\"]").has_value());
    EXPECT_FALSE(read_json("[\"" + run + "\\").has_value());
    EXPECT_FALSE(read_json("[\"" + run).has_value());
}

TEST(PageJson, ARawZeroByteIsRefusedWhereTheJsonLibraryStopsReading) {
    EXPECT_FALSE(read_json("6\0garbage"s).has_value());
    EXPECT_FALSE(read_json("[\"a\0b\"]"s).has_value());
    EXPECT_TRUE(read_json(R"(["a\u0000b"])").has_value());
}

TEST(PageJson, NestingIsRefusedPastTheLimitWithoutRecursion) {
    // nested(3) gives "[[[]]]": depth opening brackets followed by as many closing ones.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // Exactly MAX_MESSAGE_DEPTH levels are read; one level more is refused.
    EXPECT_TRUE(read_json(nested(MAX_MESSAGE_DEPTH)).has_value());
    EXPECT_FALSE(read_json(nested(MAX_MESSAGE_DEPTH + 1)).has_value());
    // 300000 levels, far past the limit, must come back refused, for arrays and for objects with a
    // key at each level alike.
    EXPECT_FALSE(read_json(nested(300000)).has_value());
    std::string objects;
    for (int level = 0; level < 300000; ++level) {
        objects += R"({"a":)";
    }
    EXPECT_FALSE(read_json(objects + "1" + std::string(300000, '}')).has_value());
}

// json_text must match dump() byte for byte, including the empty string, escaped control bytes, an
// embedded NUL and raw UTF-8.
TEST(PageJson, StringAnswersAreWrittenAsTheJsonLibraryWritesThem) {
    for (const std::string& text : {""s, "plain"s, "\"quoted\" \\ / back"s,
                                    "\b\f\n\r\t\x01\x1f\x7f"s, "nul \0 inside"s, "é中😀"s}) {
        EXPECT_EQ(json_text(json(text)), json(text).dump()) << text;
    }
    // Not UTF-8: the library's replacement character, as before.
    EXPECT_EQ(json_text(json("\xff")), "\"\xef\xbf\xbd\"");
    // Non-string values are written compactly, with no spaces after separators.
    EXPECT_EQ(json_text(json{{"a", {1, 2}}}), R"({"a":[1,2]})");
}

}  // namespace
}  // namespace tolvenar::platform

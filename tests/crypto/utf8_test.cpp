#include "crypto/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvenar::crypto {
namespace {

bool valid(const std::string& text) {
    return is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Utf8, AcceptsWellFormedText) {
    for (const std::string text :
         {"", "plain ascii text, longer than eight bytes", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80",
          "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
          "\xE6\x89\x8B\xE8\xAE\xB0 notes \xF0\x9F\x94\x92"}) {
        EXPECT_TRUE(valid(text)) << text;
    }
    EXPECT_TRUE(valid(std::string("nul \0 inside", 12)));
}

TEST(Utf8, RefusesMalformedText) {
    for (const std::string text : {
             "\x80",                  // lone continuation
             "\xC0\x80", "\xC1\xBF",  // overlong two-byte
             "\xE0\x9F\xBF",          // overlong three-byte
             "\xED\xA0\x80",          // surrogate
             "\xF0\x8F\xBF\xBF",      // overlong four-byte
             "\xF4\x90\x80\x80",      // past U+10FFFF
             "\xF5\x80\x80\x80", "\xFF",
             "\xC3",              // cut short at the end
             "abcdefgh\xE6\x89",  // cut short after the fast path
             "\xE6\x89x",         // bad continuation
         }) {
        EXPECT_FALSE(valid(text)) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace tolvenar::crypto

// Faults the fuzzers found, kept as plain unit tests that fail without a
// sanitizer too.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "crypto/utf8.hpp"

// The ASCII strides of the UTF-8 check once ended exactly at the end of a text
// whose length is a multiple of 32 and then read the byte after it: a valid
// plaintext was refused whenever that byte happened to be a lead byte.
TEST(FuzzRegressions, Utf8CheckReadsNothingPastTheEnd) {
    for (const std::size_t length : {32u, 64u, 96u, 8u, 40u}) {
        std::vector<std::uint8_t> bytes(length, 'a');
        bytes.push_back(0xFF);  // never part of the text under test
        EXPECT_TRUE(tolvenar::crypto::is_valid_utf8(std::span(bytes).first(length))) << length;
    }
}

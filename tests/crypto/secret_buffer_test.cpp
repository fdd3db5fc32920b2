/*
 * Checks at compile time that SecretBuffer is move-only with a non-throwing move, and at run time
 * that a move hands over the same storage and empties the source, that shrinking zeroes the
 * cut-off bytes and never grows, and that an empty copy is empty.
 */
#include "crypto/secret_buffer.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace tolvenar::crypto {
namespace {

// Copying is refused at compile time, so contents can only be moved, never duplicated by copy.
static_assert(!std::is_copy_constructible_v<SecretBuffer>);
static_assert(!std::is_copy_assignable_v<SecretBuffer>);
static_assert(std::is_nothrow_move_constructible_v<SecretBuffer>);

TEST(SecretBuffer, MovingHandsOverTheContentsAndEmptiesTheSource) {
    SecretBuffer first = SecretBuffer::copy_of(std::string_view("secret"));
    const std::uint8_t* const storage = first.data();
    SecretBuffer second = std::move(first);
    EXPECT_EQ(second.text(), "secret");
    // The same pointer shows the bytes were handed over, not copied.
    EXPECT_EQ(second.data(), storage);
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(first.data(), nullptr);

    SecretBuffer third = SecretBuffer::copy_of(std::string_view("other"));
    // Move assignment onto a buffer that already holds "other".
    third = std::move(second);
    EXPECT_EQ(third.text(), "secret");
}

TEST(SecretBuffer, ShrinkingZeroesTheCutOffBytes) {
    SecretBuffer buffer = SecretBuffer::copy_of(std::string_view("abcdef"));
    buffer.shrink_to(2);
    EXPECT_EQ(buffer.text(), "ab");
    // Reads past size() into the old storage: positions 2 and 5 of the six bytes are zero after
    // shrinking to 2.
    EXPECT_EQ(buffer.data()[2], 0);
    EXPECT_EQ(buffer.data()[5], 0);
    buffer.shrink_to(4);  // never grows
    EXPECT_EQ(buffer.size(), 2u);
}

TEST(SecretBuffer, EmptyCopiesNeedNoStorage) {
    SecretBuffer buffer = SecretBuffer::copy_of(std::string_view());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.text(), "");
}

}  // namespace
}  // namespace tolvenar::crypto

// When a close asks the page first, and why it can never be kept open by a
// page that does not answer.
#include "platform/close_guard.hpp"

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

using Step = CloseGuard::Step;
using namespace std::chrono_literals;

// A default time point, the clock's epoch; only the times counted from it matter.
const CloseGuard::Clock::time_point start{};

// Turning the guard on and then off again leaves the window closing at once, as if it had never
// been guarded.
TEST(CloseGuard, ClosesAtOnceUnlessThePageGuards) {
    CloseGuard guard;
    EXPECT_EQ(guard.on_close_request(start), Step::Close);
    guard.set_guarded(true);
    guard.set_guarded(false);
    EXPECT_EQ(guard.on_close_request(start), Step::Close);
}

// on_page_answer returns true only for "close". "asking" just acknowledges the question. Once it
// has been acknowledged, the unanswered limit no longer runs, so a request an hour later still
// waits.
TEST(CloseGuard, AsksThePageOnceAndClosesOnlyWhenItSaysSo) {
    CloseGuard guard;
    guard.set_guarded(true);
    EXPECT_EQ(guard.on_close_request(start), Step::AskPage);
    EXPECT_FALSE(guard.on_page_answer("asking"));
    // A question is open: further requests wait for it, however long.
    EXPECT_EQ(guard.on_close_request(start + 1h), Step::Wait);
    EXPECT_TRUE(guard.on_page_answer("close"));
    EXPECT_EQ(guard.on_close_request(start + 1h), Step::Close);
}

// "stay" ends the open question, so the next close request starts a new one.
TEST(CloseGuard, StayKeepsTheWindowAndTheNextCloseAsksAgain) {
    CloseGuard guard;
    guard.set_guarded(true);
    ASSERT_EQ(guard.on_close_request(start), Step::AskPage);
    guard.on_page_answer("asking");
    EXPECT_FALSE(guard.on_page_answer("stay"));
    EXPECT_EQ(guard.on_close_request(start + 1s), Step::AskPage);
}

TEST(CloseGuard, APageThatNeverAnswersCannotKeepTheWindowOpen) {
    CloseGuard guard;
    guard.set_guarded(true);
    ASSERT_EQ(guard.on_close_request(start), Step::AskPage);
    // The limit is counted from the request that asked the page. One millisecond short of it still
    // waits, and exactly at it the window closes.
    EXPECT_EQ(guard.on_close_request(start + CloseGuard::UNANSWERED_LIMIT - 1ms), Step::Wait);
    EXPECT_EQ(guard.on_close_request(start + CloseGuard::UNANSWERED_LIMIT), Step::Close);
}

TEST(CloseGuard, APageThatWentAwayNoLongerGuards) {
    CloseGuard guard;
    guard.set_guarded(true);
    ASSERT_EQ(guard.on_close_request(start), Step::AskPage);
    guard.on_page_answer("asking");
    guard.on_page_gone();
    EXPECT_EQ(guard.on_close_request(start), Step::Close);
}

// An answer other than asking, close or stay neither acknowledges nor settles the question. A
// second later the request still waits, within the limit.
TEST(CloseGuard, UnknownAnswersChangeNothing) {
    CloseGuard guard;
    guard.set_guarded(true);
    ASSERT_EQ(guard.on_close_request(start), Step::AskPage);
    EXPECT_FALSE(guard.on_page_answer("later"));
    EXPECT_EQ(guard.on_close_request(start + 1s), Step::Wait);
}

}  // namespace
}  // namespace tolvenar::platform

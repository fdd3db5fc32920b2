// When a signal ends the process at once and when it first lets the pages
// write their unsaved notes; what standard error is told.
#include "platform/session_end.hpp"

#include <gtest/gtest.h>

namespace tolvenar::platform {
namespace {

using Step = SessionEnd::Step;

TEST(SessionEnd, WithoutAGuardingPageASignalEndsAtOnce) {
    SessionEnd end;
    EXPECT_EQ(end.on_signal(0), Step::End);
    EXPECT_FALSE(end.waiting());
}

TEST(SessionEnd, EndsOnceEveryAskedPageHasAnswered) {
    SessionEnd end;
    ASSERT_EQ(end.on_signal(2), Step::AskPages);
    EXPECT_TRUE(end.waiting());
    EXPECT_FALSE(end.on_page_answer());
    EXPECT_TRUE(end.on_page_answer());
    EXPECT_FALSE(end.waiting());
}

TEST(SessionEnd, ASecondSignalEndsAtOnceEvenWhilePagesAreStillSaving) {
    SessionEnd end;
    ASSERT_EQ(end.on_signal(1), Step::AskPages);
    EXPECT_EQ(end.on_signal(1), Step::End);
    EXPECT_FALSE(end.waiting());
    // The answer that comes in afterwards ends nothing a second time.
    EXPECT_FALSE(end.on_page_answer());
}

TEST(SessionEnd, APageThatNeverAnswersEndsAtTheBound) {
    SessionEnd end;
    EXPECT_FALSE(end.on_time_limit()) << "no bound runs before a signal";
    ASSERT_EQ(end.on_signal(1), Step::AskPages);
    EXPECT_TRUE(end.on_time_limit());
    EXPECT_FALSE(end.on_page_answer());
}

TEST(SessionEnd, AnAnswerNobodyAskedForEndsNothing) {
    SessionEnd end;
    EXPECT_FALSE(end.on_page_answer());
    EXPECT_EQ(end.on_signal(1), Step::AskPages);
}

TEST(SessionEndReport, SaysOnStandardErrorWhatWasNotSaved) {
    using nlohmann::json;
    EXPECT_EQ(session_end_report(json{{"outcome", "saved"}}), std::nullopt);
    EXPECT_EQ(session_end_report(json{{"outcome", "nothing"}}), std::nullopt);

    const auto kept = session_end_report(json{{"outcome", "kept"}});
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("changed by another program"), std::string::npos);

    const auto failed = session_end_report(json{
        {"outcome", "failed"}, {"reason", "Failed to save vault: No space\nleft (os error 28)"}});
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed,
              "Ending without saving: the unsaved notes could not be saved: Failed to save vault: "
              "No space left (os error 28)");

    // Whatever else a page sends counts as not saved.
    for (const json& odd : {json(nullptr), json("saved"), json{{"outcome", 3}}}) {
        EXPECT_TRUE(session_end_report(odd)) << odd.dump();
    }
}

}  // namespace
}  // namespace tolvenar::platform

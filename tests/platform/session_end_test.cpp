// When a signal ends the process at once and when it first lets the pages
// write their unsaved notes; which signals belong to one end; what standard
// error is told.
#include "platform/session_end.hpp"

#include <gtest/gtest.h>

#include "vault/commands.hpp"

namespace tolvenar::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Action = SessionEnd::Action;
using Signal = SessionEnd::Signal;

// A default time_point stands for the moment of the first signal, and later times are offsets from
// it.
const SessionEnd::Clock::time_point start{};

// The expected standard-error lines. KEPT also answers a page's "kept" outcome and a write refused
// with the file-changed text.
constexpr std::string_view INTERRUPTED =
    "Ending without saving: a second signal arrived before the unsaved notes were saved.";
constexpr std::string_view TIMED_OUT =
    "Ending without saving: the unsaved notes could not be saved within 10 seconds.";
constexpr std::string_view KEPT =
    "Ending without saving: the space file was changed by another program, and the unsaved "
    "notes were not written over it.";

TEST(SessionEnd, WithoutAGuardingPageASignalEndsAtOnce) {
    SessionEnd end;
    // With zero pages to ask, the first signal ends at once with no line and nothing left waiting.
    const auto step = end.on_signal(Signal::Terminate, start, 0);
    EXPECT_EQ(step.action, Action::End);
    EXPECT_EQ(step.line, std::nullopt);
    EXPECT_FALSE(end.waiting());
}

TEST(SessionEnd, EndsOnceEveryAskedPageHasAnsweredAndSaysWhatWasNotSaved) {
    SessionEnd end;
    // Two pages are asked, so two answers are needed before the end.
    ASSERT_EQ(end.on_signal(Signal::Terminate, start, 2).action, Action::AskPages);
    EXPECT_TRUE(end.waiting());
    // A "kept" answer returns its line while the end still waits for the second page.
    const auto first = end.on_page_answer(json{{"outcome", "kept"}});
    EXPECT_EQ(first.action, Action::Wait);
    EXPECT_EQ(first.line, std::string(KEPT));
    const auto second = end.on_page_answer(json{{"outcome", "saved"}});
    // The second answer completes the count, and a "saved" answer adds no line.
    EXPECT_EQ(second.action, Action::End);
    EXPECT_EQ(second.line, std::nullopt);
    EXPECT_FALSE(end.waiting());
    // An answer that comes in afterwards ends nothing a second time.
    EXPECT_EQ(end.on_page_answer(json{{"outcome", "saved"}}).action, Action::Wait);
}

TEST(SessionEnd, SignalsThatOneEndDeliversTogetherAreOneRequest) {
    struct Case {
        Signal first;
        Signal then;
        std::chrono::milliseconds after;
        Action action;
    };
    // Each case sends one signal, then another after the delay. Pairs that keep waiting are TERM
    // and HUP either way within 5 ms, two HUPs within 5 ms, and INT then HUP within 100 ms.
    // Repeated INT or TERM, TERM then INT, two HUPs 1000 ms apart, and HUP 600 ms after TERM all
    // end at once with INTERRUPTED.
    const Case cases[] = {
        // A desktop's shutdown: SIGTERM to every process, SIGHUP right after.
        {Signal::Terminate, Signal::HangUp, 5ms, Action::Wait},
        {Signal::HangUp, Signal::Terminate, 5ms, Action::Wait},
        // A terminal's hang-up, from the shell and then from the kernel.
        {Signal::HangUp, Signal::HangUp, 5ms, Action::Wait},
        // Ctrl+C, and the terminal closed at once.
        {Signal::Interrupt, Signal::HangUp, 100ms, Action::Wait},
        // Deliberate repeats mean "now".
        {Signal::Interrupt, Signal::Interrupt, 5ms, Action::End},
        {Signal::Interrupt, Signal::Interrupt, 1000ms, Action::End},
        {Signal::Terminate, Signal::Terminate, 5ms, Action::End},
        {Signal::Terminate, Signal::Interrupt, 5ms, Action::End},
        {Signal::HangUp, Signal::HangUp, 1000ms, Action::End},
        {Signal::Terminate, Signal::HangUp, 600ms, Action::End},
    };
    for (const Case& c : cases) {
        SessionEnd end;
        ASSERT_EQ(end.on_signal(c.first, start, 1).action, Action::AskPages);
        const auto step = end.on_signal(c.then, start + c.after, 1);
        EXPECT_EQ(step.action, c.action)
            << static_cast<int>(c.first) << " then " << static_cast<int>(c.then) << " after "
            << c.after.count() << " ms";
        // waiting() stays true exactly when the second signal was absorbed.
        EXPECT_EQ(end.waiting(), c.action == Action::Wait);
        if (c.action == Action::End) {
            EXPECT_EQ(step.line, std::string(INTERRUPTED));
        }
    }

    // A SIGTERM belongs to an end that only SIGHUPs began, once.
    SessionEnd end;
    // After a first HUP, one TERM and one more HUP are absorbed, but a second TERM ends at once.
    end.on_signal(Signal::HangUp, start, 1);
    EXPECT_EQ(end.on_signal(Signal::Terminate, start + 1ms, 1).action, Action::Wait);
    EXPECT_EQ(end.on_signal(Signal::HangUp, start + 2ms, 1).action, Action::Wait);
    EXPECT_EQ(end.on_signal(Signal::Terminate, start + 3ms, 1).action, Action::End);
}

TEST(SessionEnd, AnEndBeforeTheAnswerSaysWhatTheWritesSinceTheSignalDid) {
    struct Case {
        const char* what;
        std::optional<vault::Answer> write;
        std::string interrupted;
        std::string timed_out;
    };
    // Each write outcome since the signal is paired with two lines: one for an end by a second
    // signal, one for an end by the time limit. No write gives INTERRUPTED or TIMED_OUT; a saved
    // write says the notes were saved; the file-changed text gives KEPT either way; any other
    // failure appends its reason, escaped onto one line.
    const Case cases[] = {
        {"nothing written", std::nullopt, std::string(INTERRUPTED), std::string(TIMED_OUT)},
        {"saved", vault::Answer{true, true},
         "Ending at a second signal, after the unsaved notes were saved.",
         "Ending after 10 seconds without the window's answer, after the unsaved notes were "
         "saved."},
        {"changed by another program",
         vault::Answer{false, std::string(vault::commands::file_changed_text)}, std::string(KEPT),
         std::string(KEPT)},
        // The reason is one line, escaped as every diagnostic line is.
        {"failed", vault::Answer{false, "No space\nleft \xC2\x9B\x31m \xFF"},
         "Ending without saving: the unsaved notes could not be saved: No space\\nleft "
         "\\xc2\\x9b1m \\xff",
         "Ending without saving: the unsaved notes could not be saved: No space\\nleft "
         "\\xc2\\x9b1m \\xff"},
    };
    for (const Case& c : cases) {
        for (const bool interrupted : {true, false}) {
            SessionEnd end;
            end.on_signal(Signal::Terminate, start, 1);
            if (c.write) {
                // on_write takes the success flag and the answer's text. A non-string value, such
                // as true for "saved", is passed as an empty string.
                end.on_write(c.write->success,
                             c.write->value.is_string() ? c.write->value.get<std::string>() : "");
            }
            // The end comes either from a second signal 2 s after the first, or from the time
            // limit reached exactly at SAVE_LIMIT.
            const auto step = interrupted ? end.on_signal(Signal::Terminate, start + 2s, 1)
                                          : end.on_time_limit(start + SessionEnd::SAVE_LIMIT);
            EXPECT_EQ(step.action, Action::End) << c.what;
            EXPECT_EQ(step.line, interrupted ? c.interrupted : c.timed_out) << c.what;
        }
    }
}

TEST(SessionEnd, TheBoundCountsThePagesTimeNotTheWritesOfALargeSpace) {
    SessionEnd end;
    // on_time_limit before any signal changes nothing.
    EXPECT_EQ(end.on_time_limit(start).action, Action::Wait) << "no bound before a signal";
    end.on_signal(Signal::Terminate, start, 1);
    // The deadline starts at the signal time plus SAVE_LIMIT.
    EXPECT_EQ(end.deadline(), start + SessionEnd::SAVE_LIMIT);
    // The page took 3 s to get its message across; the write held the main
    // thread for 12 s.
    end.on_busy(12s);
    end.on_write(true, "");
    // 12 s of busy time moves the deadline from start + 10 s to start + 22 s, so the limit is not
    // yet reached at 15 s.
    EXPECT_EQ(end.deadline(), start + 22s);
    EXPECT_EQ(end.on_time_limit(start + 15s).action, Action::Wait);
    EXPECT_TRUE(end.waiting());
    const auto answered = end.on_page_answer(json{{"outcome", "saved"}});
    EXPECT_EQ(answered.action, Action::End);
    EXPECT_EQ(answered.line, std::nullopt);
}

TEST(SessionEnd, WhatHappensBeforeTheSignalOrAfterTheEndCountsForNothing) {
    SessionEnd end;
    // A write, busy time and a page answer that all come before any signal leave no trace. The
    // deadline after the signal is unmoved, and the limit reports TIMED_OUT rather than the
    // earlier failure.
    end.on_write(false, "Failed to save vault: disk full");
    end.on_busy(60s);
    EXPECT_EQ(end.on_page_answer(json{{"outcome", "failed"}}).action, Action::Wait);
    ASSERT_EQ(end.on_signal(Signal::Interrupt, start, 1).action, Action::AskPages);
    EXPECT_EQ(end.deadline(), start + SessionEnd::SAVE_LIMIT);
    EXPECT_EQ(end.on_time_limit(start + SessionEnd::SAVE_LIMIT).line, std::string(TIMED_OUT));
    // The loop is ending: a further signal ends it without another line.
    const auto late = end.on_signal(Signal::Interrupt, start + 11s, 1);
    // Once End has been returned, a further signal returns End again with no line.
    EXPECT_EQ(late.action, Action::End);
    EXPECT_EQ(late.line, std::nullopt);
}

TEST(SessionEndReport, SaysOnStandardErrorWhatWasNotSaved) {
    // "saved" and "nothing" report no line; "kept" reports KEPT.
    EXPECT_EQ(session_end_report(json{{"outcome", "saved"}}), std::nullopt);
    EXPECT_EQ(session_end_report(json{{"outcome", "nothing"}}), std::nullopt);
    EXPECT_EQ(session_end_report(json{{"outcome", "kept"}}), std::string(KEPT));
    // A failure reason is appended after a colon, with the newline and escape byte written as
    // escapes. Without a reason, the line ends in a period.
    EXPECT_EQ(session_end_report(json{{"outcome", "failed"},
                                      {"reason", "Failed to save vault: No space\nleft\x1b[2J"}}),
              "Ending without saving: the unsaved notes could not be saved: Failed to save vault: "
              "No space\\nleft\\x1b[2J");
    EXPECT_EQ(session_end_report(json{{"outcome", "failed"}}),
              "Ending without saving: the unsaved notes could not be saved.");

    // Whatever else a page sends counts as not saved.
    for (const json& odd : {json(nullptr), json("saved"), json{{"outcome", 3}}}) {
        // null, a bare string and a non-string outcome each produce some line.
        EXPECT_TRUE(session_end_report(odd)) << odd.dump();
    }
}

}  // namespace
}  // namespace tolvenar::platform
